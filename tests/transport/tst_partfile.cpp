/*
 * Checks that PartFile::writeAll turns a failing write on a raw file descriptor into a
 * ZorvaneError whose description names the file and the cause. A full disk gets its own sentence,
 * while another errno gets a generic sentence carrying the system's strerror text. Device files
 * give real write failures without filling a disk.
 */
#include "transport/partfile.h"
#include "common/zorvaneerror.h"

#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// The download's local writes: a failed one says why, in the user's words.
class PartFileTest : public QObject
{
    Q_OBJECT

private slots:
    void failedWritesSayWhy_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("openFlags");
        QTest::addColumn<QString>("expected");
        // Every write to /dev/full fails as a full disk does.
        QTest::newRow("full disk") << "/dev/full" << O_WRONLY << "磁盘空间不足，无法写入 照片.jpg";
        // Writing to /dev/null opened read-only fails with EBADF, so the expected text embeds
        // strerror(EBADF) decoded from the local encoding.
        QTest::newRow("other cause, the system's words")
            << "/dev/null" << O_RDONLY
            << "写入本地文件失败：照片.jpg（" + QString::fromLocal8Bit(std::strerror(EBADF)) + "）";
    }

    void failedWritesSayWhy()
    {
        QFETCH(QString, device);
        QFETCH(int, openFlags);
        QFETCH(QString, expected);
        // The descriptor is closed after the try block either way; if writeAll did not throw, text
        // stays empty and the comparison fails.
        const int fd = ::open(qPrintable(device), openFlags | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QString text;
        try {
            PartFile::writeAll(fd, QByteArray(1000, 'x'), QStringLiteral("照片.jpg"));
        } catch (const ZorvaneError& error) {
            text = error.description();
        }
        ::close(fd);
        QCOMPARE(text, expected);
    }

    void quotaCountsAsAFullDisk()
    {
        // EDQUOT must give the same text as ENOSPC, so a quota limit reads to the user as a full
        // disk.
        QCOMPARE(PartFile::writeFailureText(EDQUOT, QStringLiteral("a")),
                 PartFile::writeFailureText(ENOSPC, QStringLiteral("a")));
    }
};

QTEST_GUILESS_MAIN(PartFileTest)
#include "tst_partfile.moc"
