// The crumbs over the panes: a computer folder shortened to its last three levels, every level
// of a phone path.
#include "ui/pathcrumbs.h"

#include <QTest>

using Crumbs = QList<PathCrumbs::Crumb>;
// Lets a list of crumbs be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Crumbs)

class PathCrumbsTest : public QObject
{
    Q_OBJECT

private slots:
    void computerFolders_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("home");
        QTest::addColumn<Crumbs>("expected");
        // Worked example: with the root counted, "/Users/me/a/b/c" has six crumbs; only the last
        // three, a, b and c, are kept, and an ellipsis crumb with an empty third string goes in
        // front. Here home lies above the kept levels, so no crumb gets the home label.
        QTest::newRow("five levels down") << "/Users/me/a/b/c"
                                          << "/Users/me"
                                          << Crumbs{{"__ellipsis__", "…", ""},
                                                    {"/Users/me/a", "a", "/Users/me/a"},
                                                    {"/Users/me/a/b", "b", "/Users/me/a/b"},
                                                    {"/Users/me/a/b/c", "c", "/Users/me/a/b/c"}};
        // Counting the root, home itself is three crumbs deep, so nothing is cut and no ellipsis
        // appears; its label becomes 主目录 instead of "me".
        QTest::newRow("the home folder") << "/Users/me"
                                         << "/Users/me"
                                         << Crumbs{{"/", "/", "/"},
                                                   {"/Users", "Users", "/Users"},
                                                   {"/Users/me", "主目录", "/Users/me"}};
        // Counting the root, "/home/me/文档" makes four crumbs, so the root gives way to the
        // ellipsis. Home is given with a trailing slash and still matches "/home/me", whose crumb
        // takes the home label.
        QTest::newRow("home among the last three") << "/home/me/文档"
                                                   << "/home/me/"
                                                   << Crumbs{{"__ellipsis__", "…", ""},
                                                             {"/home", "home", "/home"},
                                                             {"/home/me", "主目录", "/home/me"},
                                                             {"/home/me/文档", "文档", "/home/me/文档"}};
        // The root alone is one crumb and no ellipsis.
        QTest::newRow("the root") << "/"
                                  << "/home/me" << Crumbs{{"/", "/", "/"}};
        // An empty folder gives an empty list, not a root crumb.
        QTest::newRow("no folder") << ""
                                   << "/home/me" << Crumbs{};
    }

    void computerFolders()
    {
        QFETCH(QString, directory);
        QFETCH(QString, home);
        QFETCH(Crumbs, expected);
        // localCrumbs is called on the class, with no PathCrumbs object.
        QCOMPARE(PathCrumbs::localCrumbs(directory, home), expected);
    }

    void phonePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Crumbs>("expected");
        // Phone paths are never shortened in these rows; the root is labelled 文件舱 rather than "/".
        QTest::newRow("two levels") << "/Photos/2024"
                                    << Crumbs{{"/", "文件舱", "/"},
                                              {"/Photos", "Photos", "/Photos"},
                                              {"/Photos/2024", "2024", "/Photos/2024"}};
        QTest::newRow("the root") << "/" << Crumbs{{"/", "文件舱", "/"}};
        // A trailing slash adds no empty crumb at the end.
        QTest::newRow("a folder ending in /") << "/照片/" << Crumbs{{"/", "文件舱", "/"}, {"/照片", "照片", "/照片"}};
    }

    void phonePaths()
    {
        QFETCH(QString, path);
        QFETCH(Crumbs, expected);
        QCOMPARE(PathCrumbs::remoteCrumbs(path), expected);
    }

    // What a drag out of the left pane carries: the name's "#", "?" and "%" stay in the path.
    void fileUrlsKeepEveryCharacter_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << "/tmp/a.txt"
                               << "file:///tmp/a.txt";
        QTest::newRow("marks of a URL") << "/tmp/第 #1?.txt"
                                        << "file:///tmp/%E7%AC%AC%20%231%3F.txt";
        QTest::newRow("a percent sign") << "/tmp/100%.txt"
                                        << "file:///tmp/100%25.txt";
    }

    void fileUrlsKeepEveryCharacter()
    {
        QFETCH(QString, path);
        QFETCH(QString, url);
        // Unlike the crumb functions, fileUrl is a member and is called on a default-made object.
        const QString made = PathCrumbs().fileUrl(path);
        QCOMPARE(made, url);
        // The round trip must hold: QUrl parsing the made string and turning it back into a local
        // file gives the original path.
        QCOMPARE(QUrl(made).toLocalFile(), path);
    }
};

// No window or pixmap is needed here, so the GUI-less main is enough.
QTEST_GUILESS_MAIN(PathCrumbsTest)
#include "tst_pathcrumbs.moc"
