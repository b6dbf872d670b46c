#include "common/systemreason.h"
#include "common/zorvaneerror.h"

#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

// How a failure of this computer's file system reaches the user: with the path and a lead-in in
// the user's words, never as the library's "<path>: No such file or directory".
class SystemErrorTextTest : public QObject
{
    Q_OBJECT

private slots:
    void describedWithPathAndReason_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("asFileSystemError");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        const QString photo = QStringLiteral("/home/用户/照片 1.jpg");
        QTest::newRow("missing") << ENOENT << false << photo << "本机文件操作失败：" + photo + "（不存在）";
        QTest::newRow("no permission") << EACCES << false << photo << "本机文件操作失败：" + photo + "（没有权限）";
        QTest::newRow("read-only disk, std::filesystem")
            << EROFS << true << photo << "本机文件操作失败：" + photo + "（磁盘是只读的）";
        QTest::newRow("a file on the way, std::filesystem")
            << ENOTDIR << true << photo << "本机文件操作失败：" + photo + "（路径中有一项不是文件夹）";
        // A path that itself ends like a reason is kept whole.
        QTest::newRow("path with a colon")
            << ENOSPC << false << QStringLiteral("/a: b") << "本机文件操作失败：/a: b（磁盘空间不足）";
        QTest::newRow("no path") << EACCES << false << QString() << "本机文件操作失败（没有权限）";
        // A cause users rarely meet keeps the system's own words, still with the path.
        QTest::newRow("rare cause") << EBADF << false << photo
                                    << "本机文件操作失败：" + photo + "（"
                                           + QString::fromLocal8Bit(std::strerror(EBADF)) + "）";
    }

    void describedWithPathAndReason()
    {
        QFETCH(int, error);
        QFETCH(bool, asFileSystemError);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const std::error_code code(error, std::generic_category());
        const std::string native = QFile::encodeName(path).toStdString();
        try {
            if (asFileSystemError)
                throw std::filesystem::filesystem_error("create_directories", std::filesystem::path(native), code);
            if (path.isEmpty())
                throw std::system_error(code);
            throw std::system_error(code, native);
        } catch (const std::exception& thrown) {
            QCOMPARE(errorDescription(thrown), expected);
        }
    }

    // The engine's own errors and foreign exceptions are not rewritten.
    void otherErrorsKeepTheirText()
    {
        QCOMPARE(errorDescription(LocalDiskError(QStringLiteral("磁盘空间不足，无法写入 a"))),
                 QStringLiteral("磁盘空间不足，无法写入 a"));
        QCOMPARE(errorDescription(std::runtime_error("plain")), QStringLiteral("plain"));
        QCOMPARE(localFileFailureText("无法删除本机文件", QStringLiteral("/x/照片"), EBUSY),
                 QStringLiteral("无法删除本机文件：/x/照片（正被占用）"));
    }
};

QTEST_GUILESS_MAIN(SystemErrorTextTest)
#include "tst_systemerrortext.moc"
