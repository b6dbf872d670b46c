/*
 * Tests PhoneTreePaths on digest trees a phone sends back. align() rewrites the phone's paths
 * against the local tree and the folder name "Album". It throws UnsafePathError before using any
 * path it refuses. isSafe() judges a single UTF-8 path. The error is expected to carry the raw
 * path and a description in which control characters are replaced by visible symbols.
 */
#include "transfers/phonetreepaths.h"

#include <QTest>

namespace {

using Paths = QMap<QString, QString>;

const QString d1 = QString(64, QLatin1Char('1'));
const QString d2 = QString(64, QLatin1Char('2'));

DigestTree tree(const Paths& map)
{
    return DigestTree::fromMap(map);
}

} // namespace

// The phone's digest paths read one way wherever they are used: the forms phones write accepted,
// anything that could lead out of the folder or hide a name refused before it is used.
class PhoneTreePathsTest : public QObject
{
    Q_OBJECT

private slots:
    void alignsTheFormsPhonesWrite_data()
    {
        QTest::addColumn<Paths>("phone");
        QTest::addColumn<Paths>("local");
        QTest::addColumn<Paths>("expected");
        const Paths plain{{"a.jpg", d1}, {"sub/b.jpg", d2}};
        const Paths none;
        QTest::newRow("as it stands") << plain << plain << plain;
        QTest::newRow("leading slash") << Paths{{"/a.jpg", d1}, {"/sub/b.jpg", d2}} << plain << plain;
        // A "./" lead is stripped even with no local tree to compare against.
        QTest::newRow("leading dot-slash") << Paths{{"./a.jpg", d1}, {"./sub/b.jpg", d2}} << none << plain;
        const Paths prefixed{{"Album/a.jpg", d1}, {"Album/sub/b.jpg", d2}};
        // Every phone path starts with the folder's name, and the local tree holds the same paths
        // without it, so the prefix is removed.
        QTest::newRow("folder's name in front") << prefixed << plain << plain;
        // With nothing local, the prefix is still removed because every phone path begins with
        // "Album/".
        QTest::newRow("prefixed, nothing local yet") << prefixed << none << plain;
        // A leading slash and the folder's name are both stripped in one pass.
        QTest::newRow("slash and the folder's name") << Paths{{"/Album/a.jpg", d1}} << none << Paths{{"a.jpg", d1}};
        // A folder whose files happen to sit in subfolders is not a prefixed answer.
        const Paths deep{{"x/a.jpg", d1}, {"y/b.jpg", d2}};
        // The first components differ (x, y) and neither is "Album", so there is no shared prefix
        // to remove.
        QTest::newRow("ordinary subfolders, nothing local") << deep << none << deep;
        const Paths mixed{{"Album/a.jpg", d1}, {"b.jpg", d2}};
        // One path without the prefix is enough to leave every path unchanged.
        QTest::newRow("not every path prefixed") << mixed << none << mixed;
        // A subfolder named like the folder, matched by a local path, stays as it is.
        const Paths sameName{{"Album/a.jpg", d1}};
        // The local tree holds "Album/a.jpg" as written, so the phone's path already matches and
        // is kept.
        QTest::newRow("subfolder of the same name") << sameName << sameName << sameName;
        // Hidden names are not this step's business: they stay, to be left out after the check.
        QTest::newRow("hidden names kept") << Paths{{"./.x", d1}} << none << Paths{{".x", d1}};
    }

    void alignsTheFormsPhonesWrite()
    {
        QFETCH(Paths, phone);
        QFETCH(Paths, local);
        QFETCH(Paths, expected);
        QCOMPARE(PhoneTreePaths::align(tree(phone), tree(local), "Album").toMap(), expected);
    }

    void unsafePathsStopEverything_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("parent") << "../a.jpg"
                                << "../a.jpg";
        QTest::newRow("parent inside") << "a/../../b"
                                       << "a/../../b";
        QTest::newRow("parent after the lead") << "./../b"
                                               << "./../b";
        QTest::newRow("empty name") << "a//b"
                                    << "a//b";
        // One leading slash is accepted (see "leading slash" above), but two leave an empty first
        // name.
        QTest::newRow("two slashes in front") << "//etc/passwd"
                                              << "//etc/passwd";
        // The trailing slash leaves an empty last name, the same rule as "a//b".
        QTest::newRow("trailing slash") << "a/"
                                        << "a/";
        QTest::newRow("dot inside") << "a/./b"
                                    << "a/./b";
        QTest::newRow("only a slash") << "/"
                                      << "/";
        // The expected display text replaces NUL, ESC, newline and C1 characters with ␀, ␛, ␊ and
        // <U+009B>, while path() must return the raw string.
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b"
                             << "a␀b";
        QTest::newRow("escape") << "a\x1b[2Jb"
                                << "a␛[2Jb";
        QTest::newRow("newline") << "a\nb"
                                 << "a␊b";
        QTest::newRow("C1 control") << QString("a") + QChar(0x9b) + "b"
                                    << "a<U+009B>b";
    }

    void unsafePathsStopEverything()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        // A valid path sits beside the bad one, so a single bad entry is shown to stop the whole
        // align rather than being skipped.
        DigestTree phone = tree({{"fine.jpg", d1}});
        phone.add(path, d2);
        try {
            // An empty local tree, so the refusal cannot depend on local matches.
            PhoneTreePaths::align(phone, {}, "Album");
            QFAIL("accepted");
        } catch (const PhoneTreePaths::UnsafePathError& error) {
            QCOMPARE(error.path(), path);
            QCOMPARE(error.description(),
                     "手机给出的路径「" + shown
                         + "」不安全（含“..”、空的名称或控制字符），已停止，没有写入或删除任何文件");
        }
    }

    void safeNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("safe");
        QTest::newRow("file") << "a.jpg" << true;
        QTest::newRow("nested, Chinese") << "照片/2024/a b.jpg" << true;
        // Dots are refused only as whole components ("." or ".."), not inside names.
        QTest::newRow("dots inside names") << "..a/b..c/...d" << true;
        // Shown visibly wherever it is printed, but a name like any other.
        QTest::newRow("right-to-left override") << QString("a") + QChar(0x202e) + "gpj.exe" << true;
        // Unlike align(), which strips one leading slash, isSafe() refuses an absolute path
        // outright, as well as "" and ".".
        QTest::newRow("empty") << "" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("dot") << "." << false;
        // DEL (0x7f) counts as a control character, while the right-to-left override above is
        // accepted.
        QTest::newRow("delete character") << QString("a") + QChar(0x7f) << false;
    }

    void safeNames()
    {
        QFETCH(QString, path);
        QFETCH(bool, safe);
        // isSafe() receives UTF-8 bytes, so multi-byte names such as "照片" are judged after
        // encoding.
        QCOMPARE(PhoneTreePaths::isSafe(path.toUtf8()), safe);
    }
};

QTEST_GUILESS_MAIN(PhoneTreePathsTest)
#include "tst_phonetreepaths.moc"
