/*
 * Runs the command-line program (its path taken from an environment variable) as a separate
 * process against a phone process started per test. It checks the exit code, standard output,
 * standard error and what both sides hold afterwards. runCli is the usual way in. It points
 * XDG_CONFIG_HOME at one temporary folder shared by the whole run, sets the working directory so
 * relative arguments resolve against a test folder, and collects both output streams after the
 * process ends. Exit codes checked are 0 for success, 1 for a failed item, 2 for refused arguments
 * and 3 when items arrived but their check failed. Tree comparisons use snapshot() together with
 * withFolders.
 */
#include "phoneprocess.h"
#include "transferfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// One finished run; both streams are decoded as UTF-8.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Settings of a user of our own, so runs never touch the real ones.
const QTemporaryDir& userConfig()
{
    // A function-local static, created on first use and kept until the test binary exits. Every
    // runCli call and the interrupt test therefore share one settings folder.
    static const QTemporaryDir folder;
    return folder;
}

QString settingsFile()
{
    // Where the program's settings land under that config home; pushThenPullBack reads and writes
    // this file directly.
    return userConfig().filePath("Zorvane/Zorvane.conf");
}

struct Program
{
    QString path;
    QStringList args;
};

// Runs zorvane-cli with `args`, or `through` (which runs it itself) when given.
Run runCli(const QStringList& args, const QString& workingDirectory, const std::optional<Program>& through = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt and other XDG-aware code read this variable, so the settings go under the temporary
    // folder instead of the user's.
    env.insert("XDG_CONFIG_HOME", userConfig().path());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDirectory);
    // With through given, args is ignored. The other program is started with its own arguments and
    // runs the CLI itself, as script(1) does below.
    if (through)
        process.start(through->path, through->args);
    else
        process.start(qEnvironmentVariable("ZORVANE_CLI_BIN"), args);
    // Output is read only after the wait, which lasts up to 60 s.
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creating the parent first lets callers pass nested paths such as "文件夹/b.txt" in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// `files` with the folders that hold them, as snapshot() lists a tree.
QMap<QString, QByteArray> withFolders(QMap<QString, QByteArray> files)
{
    // keys() is a copy, so inserting folder keys while looping does not disturb the iteration.
    for (const QString& path : files.keys()) {
        // "A/sub/b.txt" has slashes at 1 and 5, which inserts "A/" and "A/sub/" with empty
        // content. slash > 0 skips a slash at index 0.
        for (qsizetype slash = path.indexOf('/'); slash > 0; slash = path.indexOf('/', slash + 1))
            files.insert(path.left(slash + 1), {});
    }
    return files;
}

} // namespace

// zorvane-cli push and pull, run as a user would against the stand-in phone.
class TransferCliTest : public QObject
{
    Q_OBJECT

private slots:
    void pushThenPullBack()
    {
        PhoneProcess phone;
        QVERIFY2(phone.start(), qPrintable(phone.errorText()));
        QTemporaryDir work;
        writeFile(work.filePath("a.bin"), QByteArray(300000, 'a'));
        writeFile(work.filePath("文件夹/b.txt"), "bee");
        // The target folder must exist on the phone before the push.
        QDir(phone.root()).mkpath("收件箱");

        // The window's remembered folder is the user's; the command walks elsewhere without it.
        QTemporaryDir remembered;
        // The remembered folder is written before either run; the last check shows that neither
        // push nor pull replaced it.
        QSettings(settingsFile(), QSettings::IniFormat).setValue("qvx.localDirectoryBookmark", remembered.path());

        // "文件夹/" as the shell completes it.
        const Run push =
            runCli({"push", "a.bin", "文件夹/", "--to", "/收件箱", "--phone", phone.address()}, work.path());
        // The trailing slash of "文件夹/" must not change the folder's name on the phone or in the
        // verify line.
        QCOMPARE(push.exitCode, 0);
        QVERIFY2(push.out.contains("[VERIFY] a.bin：SHA-256 校验通过\n"), qPrintable(push.out));
        QVERIFY2(push.out.contains("[VERIFY] 文件夹：SHA-256 校验通过\n"), qPrintable(push.out));
        QCOMPARE(readFile(phone.root() + "/收件箱/文件夹/b.txt"), QByteArray("bee"));
        // Not a terminal: no progress line.
        QCOMPARE(push.err, QString());

        QTemporaryDir back;
        // A file and a folder pulled into one target; the folder arrives under its own name with
        // its contents.
        const Run pull = runCli(
            {"pull", "/收件箱/a.bin", "/收件箱/文件夹", "--to", back.path(), "--phone", phone.address()}, work.path());
        QCOMPARE(pull.exitCode, 0);
        QCOMPARE(readFile(back.filePath("a.bin")), QByteArray(300000, 'a'));
        QCOMPARE(readFile(back.filePath("文件夹/b.txt")), QByteArray("bee"));
        QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value("qvx.localDirectoryBookmark").toString(),
                 remembered.path());
    }

    // On a terminal the progress bar is cleared before any other line, so the two never share
    // one. script(1) gives the run a terminal.
    void progressLineNeverSharesALine()
    {
        const QString script = QStandardPaths::findExecutable("script");
        // Without script(1) there is no way to give the CLI a terminal, so the test is skipped,
        // not failed.
        if (script.isEmpty())
            QSKIP("script(1) is not installed: no terminal to draw on");
        PhoneProcess phone;
        QVERIFY2(phone.start(), qPrintable(phone.errorText()));
        QTemporaryDir work;
        writeFile(work.filePath("big.bin"), QByteArray(4000000, 'b'));
        // The CLI path is single-quoted because it is passed to a shell as one command string.
        const QString command = QStringLiteral("'%1' push big.bin --phone %2")
                                    .arg(qEnvironmentVariable("ZORVANE_CLI_BIN"), phone.address());
        // -q quiets script, -e returns the child's exit code, -c runs the command, and /dev/null
        // discards the typescript. The drawn output still arrives on script's own standard output.
        const Run run = runCli({}, work.path(), Program{script, {"-qec", command, "/dev/null"}});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("% 推送 big.bin"), qPrintable(run.out)); // the bar was drawn
        const qsizetype verify = run.out.indexOf("[VERIFY] big.bin：SHA-256 校验通过");
        // Greater than zero, not merely found: the verify line must follow something, namely the
        // bar.
        QVERIFY2(verify > 0, qPrintable(run.out));
        // "\r\x1b[K" is a carriage return followed by erase-to-end-of-line. The bar must be wiped
        // immediately before the verify line is printed.
        QVERIFY2(run.out.mid(0, verify).endsWith("\r\x1b[K"), qPrintable(run.out));
    }

    void failuresExitNonZero_data()
    {
        QTest::addColumn<QStringList>("phoneArgs");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err");
        QTest::newRow("nothing there") << QStringList{} << QStringList{"push", "missing.bin"}
                                       << "missing.bin：本机没有这一项";
        QTest::newRow("phone refuses the download")
            << QStringList{"--fault", "/download:status:500"} << QStringList{"pull", "/x.txt"}
            << "x.txt：WiFi 拉取失败（HTTP 500）";
        // The phone reports only 1000 bytes free, too little for the 4-byte x.txt plus the margin
        // the CLI keeps.
        QTest::newRow("phone is full")
            << QStringList{"--storage-free", "1000"} << QStringList{"push", "x.txt"}
            << "x.txt：手机可用空间不足：「x.txt」需要 4 字节，另需保留 67.1 MB 余量，手机仅剩 1 KB。请先在手机端清理空间后重试";
    }

    void failuresExitNonZero()
    {
        QFETCH(QStringList, phoneArgs);
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        PhoneProcess phone;
        // Each row's switches shape how the phone process answers.
        QVERIFY2(phone.start(phoneArgs), qPrintable(phone.errorText()));
        // x.txt exists on both sides, so push rows and pull rows both have a source.
        writeFile(phone.root() + "/x.txt", "xxxx");
        QTemporaryDir work;
        writeFile(work.filePath("x.txt"), "xxxx");
        const Run run = runCli(args + QStringList{"--phone", phone.address()}, work.path());
        // Every one of these rows ends with exit code 1.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
    }

    // What a push or a pull tells: its exit status, the "[VERIFY] " lines on standard output, and
    // the rest on standard error, where the "[DIAG] " lines appear only with --verbose.
    void outcomes_data()
    {
        QTest::addColumn<QStringList>("phoneArgs");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");     // a part of standard output
        QTest::addColumn<QStringList>("err"); // parts of standard error; none means it is empty

        const QStringList none;
        // Both digest endpoints are corrupted, so a single-file check and a folder check both fail
        // whichever endpoint they use.
        const QStringList corrupt{"--fault", "/hash:corrupt-digest", "--fault", "/hashTree:corrupt-digest"};
        QTest::newRow("checked") << none << QStringList{"push", "x.txt"} << 0 << "[VERIFY] x.txt：SHA-256 校验通过\n"
                                 << none;
        QTest::newRow("push check failed")
            << corrupt << QStringList{"push", "x.txt"} << 3 << "[VERIFY] x.txt：SHA-256 校验失败"
            << QStringList{"x.txt：已传送，但 SHA-256 校验未通过或无法完成"};
        QTest::newRow("folder push check failed")
            << corrupt << QStringList{"push", "F"} << 3 << "[VERIFY] F：SHA-256 校验失败"
            << QStringList{"F：已传送，但 SHA-256 校验未通过或无法完成"};
        QTest::newRow("pull check failed")
            << corrupt << QStringList{"pull", "/x.txt", "--to", "back"} << 3 << "[VERIFY] x.txt：SHA-256 校验失败"
            << QStringList{"x.txt：「x.txt」未能确认与手机上的相同，没有保存到电脑上"};
        // One missing item and one failed check together give 1, not 3.
        QTest::newRow("a failure outweighs a failed check")
            << corrupt << QStringList{"push", "x.txt", "missing.bin"} << 1 << "[VERIFY] x.txt：SHA-256 校验失败"
            << QStringList{"missing.bin：本机没有这一项", "x.txt：已传送，但"};
        QTest::newRow("phone without digests")
            << QStringList{"--no-hash"} << QStringList{"push", "x.txt"} << 0 << "[VERIFY] x.txt：手机端未提供哈希接口"
            << QStringList{"x.txt：已传送；手机不提供 SHA-256 哈希，未能校验"};
        // Named on the command line, a hidden file is the user's choice.
        QTest::newRow("hidden file named")
            << none << QStringList{"push", ".env"} << 0 << "[VERIFY] .env：SHA-256 校验通过\n"
            << none;
        // F holds .hidden and the .git folder; the folder counts as one item, not together with
        // its config, which makes 2.
        QTest::newRow("hidden items in a folder")
            << none << QStringList{"push", "F"} << 0 << "[VERIFY] F：SHA-256 校验通过\n"
            << QStringList{"F：已跳过 2 个隐藏项"};
        // An empty folder is made on the phone: done, with nothing to compare.
        QTest::newRow("folder of hidden items only")
            << none << QStringList{"push", "H"} << 0 << "[VERIFY] H：文件夹内没有文件，已跳过校验\n"
            << QStringList{"H：已跳过 1 个隐藏项"};
        QTest::newRow("empty folder") << none << QStringList{"push", "E"} << 0
                                      << "[VERIFY] E：文件夹内没有文件，已跳过校验\n"
                                      << none;
        QTest::newRow("verbose") << none << QStringList{"push", "F", "--verbose"} << 0
                                 << "[VERIFY] F：SHA-256 校验通过\n"
                                 << QStringList{"[DIAG] tryPushFolderAsTar root=", "F：已跳过 2 个隐藏项"};
    }

    void outcomes()
    {
        QFETCH(QStringList, phoneArgs);
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        QFETCH(QStringList, err);
        PhoneProcess phone;
        QVERIFY2(phone.start(phoneArgs), qPrintable(phone.errorText()));
        writeFile(phone.root() + "/x.txt", "xxxx");
        QTemporaryDir work;
        writeFile(work.filePath("x.txt"), "xxxx");
        // .env exists so that the row naming it directly has a source.
        writeFile(work.filePath(".env"), "SECRET=1");
        writeFile(work.filePath("F/a.txt"), "a");
        writeFile(work.filePath("F/.hidden"), "h");
        writeFile(work.filePath("F/.git/config"), "c");
        writeFile(work.filePath("H/.only"), "o");
        QDir(work.path()).mkpath("E");
        // E stays empty for its row; "back" is the target of the pull rows.
        QDir(work.path()).mkpath("back");

        const Run run = runCli(args + QStringList{"--phone", phone.address()}, work.path());
        QTEST(run.exitCode, "exitCode");
        QVERIFY2(run.out.contains(out), qPrintable(run.out));
        // [DIAG] lines never go to standard output, even with --verbose.
        QVERIFY2(!run.out.contains("[DIAG]"), qPrintable(run.out));
        // An empty err list means standard error must be empty, not merely free of the listed
        // parts.
        if (err.isEmpty())
            QCOMPARE(run.err, QString());
        for (const QString& part : err)
            QVERIFY2(run.err.contains(part), qPrintable(run.err));
        if (!args.contains("--verbose"))
            QVERIFY2(!run.err.contains("[DIAG]"), qPrintable(run.err));
    }

    // An item of the same name at the target: replaced (a folder merged into) by default, as cp
    // does; left alone with --skip-existing; kept beside the new one with --keep-both.
    void existingItems_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("toPhone");
        QTest::addColumn<QString>("err");       // a part of standard error, or empty when it is empty
        QTest::addColumn<QStringList>("files"); // what the receiving side holds afterwards, "path=content"

        // The receiving side's starting contents, expected unchanged by the skip rows.
        const QStringList before{"x.txt=old", "F/a.txt=old"};
        QTest::newRow("push replaces") << QStringList{"push", "x.txt", "F"} << true << QString()
                                       << QStringList{"x.txt=new", "F/a.txt=new", "F/b.txt=b"};
        QTest::newRow("push skips") << QStringList{"push", "x.txt", "F", "--skip-existing"} << true
                                    << "x.txt：已跳过：「x.txt」已存在" << before;
        // Only x.txt's message is checked, but the folder is also kept beside its counterpart as
        // "F (1)".
        QTest::newRow("push keeps both") << QStringList{"push", "x.txt", "F", "--keep-both"} << true
                                         << "x.txt：已保留两者，新的一份名为「x (1).txt」"
                                         << (before + QStringList{"x (1).txt=new", "F (1)/a.txt=new", "F (1)/b.txt=b"});
        QTest::newRow("pull replaces") << QStringList{"pull", "/x.txt", "/F", "--to", "back"} << false << QString()
                                       << QStringList{"x.txt=new", "F/a.txt=new", "F/b.txt=b"};
        // The pull-skip row checks F's message instead; either item yields one.
        QTest::newRow("pull skips") << QStringList{"pull", "/x.txt", "/F", "--to", "back", "--skip-existing"} << false
                                    << "F：已跳过：「F」已存在" << before;
        QTest::newRow("pull keeps both") << QStringList{"pull", "/x.txt", "/F", "--to", "back", "--keep-both"} << false
                                         << "F：已保留两者，新的一份名为「F (1)」"
                                         << (before + QStringList{"x (1).txt=new", "F (1)/a.txt=new", "F (1)/b.txt=b"});
    }

    void existingItems()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, toPhone);
        QFETCH(QString, err);
        QFETCH(QStringList, files);
        PhoneProcess phone;
        QVERIFY2(phone.start(), qPrintable(phone.errorText()));
        QTemporaryDir work;
        // The sending side has the new versions, the receiving side the old ones.
        const QString sending = toPhone ? work.path() : phone.root();
        // Pull rows pass "back", which resolves here because the working directory is the work
        // folder.
        const QString receiving = toPhone ? phone.root() : work.filePath("back");
        writeFile(sending + "/x.txt", "new");
        writeFile(sending + "/F/a.txt", "new");
        writeFile(sending + "/F/b.txt", "b");
        writeFile(receiving + "/x.txt", "old");
        writeFile(receiving + "/F/a.txt", "old");

        const Run run = runCli(args + QStringList{"--phone", phone.address()}, work.path());
        QCOMPARE(run.exitCode, 0);
        if (err.isEmpty())
            QCOMPARE(run.err, QString());
        else
            QVERIFY2(run.err.contains(err), qPrintable(run.err));
        QMap<QString, QByteArray> expected;
        // section splits at the first '=': "F/a.txt=new" gives key "F/a.txt" and content "new".
        for (const QString& file : files)
            expected.insert(file.section('=', 0, 0), file.section('=', 1).toUtf8());
        // withFolders adds "F/" and "F (1)/", matching the folder entries snapshot() lists.
        QCOMPARE(transferfixture::snapshot(receiving), withFolders(expected));
    }

    void skipAndKeepBothAreForTransfersOnly_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err");
        // The two options exclude each other even on a push.
        QTest::newRow("both") << QStringList{"push", "x", "--skip-existing", "--keep-both"}
                              << "--skip-existing 和 --keep-both 只能给一个";
        QTest::newRow("sync") << QStringList{"sync", "a", "/a", "--to-phone", "--keep-both"}
                              << "--keep-both 只用于 push 和 pull";
    }

    void skipAndKeepBothAreForTransfersOnly()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        // No --phone is given: these are refused while the arguments are read, with exit code 2.
        const Run run = runCli(args, QDir::tempPath());
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
    }

    // sync as a user runs it: a dry run that changes nothing, the sync itself, and removing the
    // extra file only when asked.
    void syncSendsOnlyWhatDiffers()
    {
        PhoneProcess phone;
        QVERIFY2(phone.start(), qPrintable(phone.errorText()));
        QTemporaryDir work;
        // Both sides start with the same two files.
        for (const QString& root : {work.filePath("相册"), phone.root() + "/相册"}) {
            writeFile(root + "/same.jpg", "same");
            writeFile(root + "/changed.jpg", "old");
        }
        // The computer's side then differs by "new!" (4 bytes) and the new "新/added.jpg" (5
        // bytes), so 9 bytes go. The unchanged same.jpg saves 4. extra.jpg exists only on the
        // phone.
        writeFile(work.filePath("相册/changed.jpg"), "new!");
        writeFile(work.filePath("相册/新/added.jpg"), "added");
        writeFile(phone.root() + "/相册/extra.jpg", "extra");
        const QStringList sync{"sync", "相册/", "/相册", "--to-phone", "--phone", phone.address()};

        const auto localBefore = transferfixture::snapshot(work.path());
        const auto phoneBefore = transferfixture::snapshot(phone.root());
        // --delete with --dry-run lists the extra file but changes nothing, as the snapshots after
        // it show.
        const Run dry = runCli(sync + QStringList{"--dry-run", "--delete"}, work.path());
        QCOMPARE(dry.exitCode, 0);
        QCOMPARE(dry.out, QStringLiteral("将发送 2 个文件（9 字节）：\n  changed.jpg\n  新/added.jpg\n"
                                         "已相同 1 个文件（4 字节），不再发送\n"
                                         "将删除手机端多出的 1 个（校验通过后）：\n  extra.jpg\n"
                                         "演练：两边都没有改动\n"));
        QCOMPARE(transferfixture::snapshot(work.path()), localBefore);
        QCOMPARE(transferfixture::snapshot(phone.root()), phoneBefore);

        // Without --delete the extra file is reported and kept.
        const Run run = runCli(sync, work.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("[VERIFY] 相册：SHA-256 校验通过\n"
                                         "相册：已发送 2 个文件（9 字节），1 个已相同，节省 4 字节；"
                                         "手机端多出 1 个（如 extra.jpg），未删除\n"));
        QCOMPARE(readFile(phone.root() + "/相册/新/added.jpg"), QByteArray("added"));
        QCOMPARE(readFile(phone.root() + "/相册/extra.jpg"), QByteArray("extra"));

        // The files already match, so this run sends nothing and only removes the extra file.
        const Run removing = runCli(sync + QStringList{"--delete"}, work.path());
        QCOMPARE(removing.exitCode, 0);
        QVERIFY2(removing.out.endsWith("已删除手机端多出的 1 个\n"), qPrintable(removing.out));
        // After the removal the phone folder equals the computer's.
        QCOMPARE(transferfixture::snapshot(phone.root() + "/相册"), transferfixture::snapshot(work.filePath("相册")));
    }

    // Phones that answer in ways ours does not, each where it used to cost the user files or
    // report a failure as success. Each row: the phone's switches and files, this computer's
    // files (in "work"), the command, and what both sides hold afterwards ("=" for unchanged).
    void answersOfOtherPhones_data()
    {
        using Files = QMap<QString, QByteArray>;
        QTest::addColumn<QStringList>("phoneArgs");
        QTest::addColumn<Files>("phoneFiles");
        QTest::addColumn<Files>("localFiles");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<Files>("phoneAfter");
        QTest::addColumn<Files>("localAfter");
        QTest::addColumn<QStringList>("said"); // parts of stdout and stderr together
        // A map whose only key is "=" means that side must end exactly as it began.
        const Files same{{"=", {}}};
        const Files album{{"A/a.txt", "a"}, {"A/sub/b.txt", "b"}};
        const Files albumAndExtra{{"A/a.txt", "a"}, {"A/sub/b.txt", "b"}, {"A/extra.txt", "x"}};
        const QStringList toComputer{"sync", "A", "/A", "--to-computer", "--delete"};
        const QStringList toPhone{"sync", "A", "/A", "--to-phone", "--delete"};

        // Digest paths written three other ways: the extra file goes, the rest stays.
        for (const QString form : {"dot-slash", "slash", "prefix"}) {
            QTest::addRow("tree paths %s, to the computer", qPrintable(form))
                << QStringList{"--tree-paths", form} << album << albumAndExtra << toComputer << 0 << same << album
                << QStringList{"[VERIFY] A：SHA-256 校验通过", "已删除电脑端多出的 1 个"};
            QTest::addRow("tree paths %s, to the phone", qPrintable(form))
                << QStringList{"--tree-paths", form} << Files{{"A/a.txt", "old"}} << Files{{"A/a.txt", "new"}}
                << toPhone << 0 << Files{{"A/a.txt", "new"}} << same << QStringList{"[VERIFY] A：SHA-256 校验通过"};
        }
        const QStringList unsafe{"手机给出的路径「",
                                 "」不安全（含“..”、空的名称或控制字符），已停止，没有写入或删除任何文件"};
        // Each of these paths makes the sync stop with exit code 1 before anything is written or
        // removed on either side.
        for (const QString path : {"../x", "sub/../../x", "a//b", "./"}) {
            QTest::addRow("unsafe tree path %s", qPrintable(path))
                << QStringList{"--tree-extra", path} << Files{{"A/a.txt", "new"}}
                << Files{{"A/a.txt", "old"}, {"A/extra.txt", "x"}} << toComputer << 1 << same << same << unsafe;
        }
        // The escape character is shown as a visible symbol, so the control sequence is not run by
        // the terminal.
        QTest::newRow("control characters shown, not sent to the terminal")
            << QStringList{"--tree-extra", "a\x1b[2Jb"} << album << album << toComputer << 1 << same << same
            << QStringList{"「a␛[2Jb」"};
        // Names from the phone reach the terminal with their controls shown, not acted on.
        const QByteArray escName = "a\x1b[2Jb.txt";
        // U+202E is the right-to-left override, printed as its code point.
        QTest::newRow("names with controls listed")
            << QStringList{} << Files{{escName, "e"}, {"\u202Egpj.exe", "r"}} << Files{} << QStringList{"ls", "/"} << 0
            << same << same << QStringList{"a␛[2Jb.txt", "<U+202E>gpj.exe"};
        QTest::newRow("names with controls pulled")
            << QStringList{} << Files{{escName, "e"}} << Files{} << QStringList{"pull", "/" + escName} << 0 << same
            << Files{{escName, "e"}} << QStringList{"[VERIFY] a␛[2Jb.txt：SHA-256 校验通过"};
        // A file on one side where the other has a folder: stopped before anything is sent.
        QTest::newRow("file here, folder on the phone")
            << QStringList{} << Files{{"A/sub/c.txt", "c"}} << Files{{"A/sub", "file"}, {"A/new.txt", "n"}} << toPhone
            << 1 << same << same << QStringList{"「sub」在电脑上是文件，在手机上是文件夹：同步已停止，两边都没有改动"};
        // The mirror case of the row before: the sync stops before anything is sent.
        QTest::newRow("folder here, file on the phone")
            << QStringList{} << Files{{"A/sub", "file"}, {"A/new.txt", "n"}} << Files{{"A/sub/c.txt", "c"}}
            << toComputer << 1 << same << same
            << QStringList{"「sub」在电脑上是文件夹，在手机上是文件：同步已停止，两边都没有改动"};
        // No digests for single files, but a tree: the check uses the tree.
        QTest::newRow("/hash missing, the tree checks")
            << QStringList{"--fault", "/hash:status:404"} << Files{{"A/a.txt", "old"}} << Files{{"A/a.txt", "new"}}
            << toPhone << 0 << Files{{"A/a.txt", "new"}} << same << QStringList{"[VERIFY] A：SHA-256 校验通过"};
        // A folder pull is held to the phone's own list.
        QTest::newRow("archive leaves a file out")
            << QStringList{"--fault", "/downloadFolder:omit-last"} << Files{{"A/a.txt", "a"}, {"A/z.txt", "z"}}
            << Files{} << QStringList{"pull", "/A"} << 3 << same << Files{{"A/a.txt", "a"}}
            << QStringList{"SHA-256 校验失败（电脑端缺失 1 个（如 z.txt））"};
        QTest::newRow("archive of end blocks only")
            << QStringList{"--fault", "/downloadFolder:end-only"} << album << Files{} << QStringList{"pull", "/A"} << 3
            << same << Files{} << QStringList{"SHA-256 校验失败（电脑端缺失 2 个"};
        // Downloads without a length end at the listed size.
        const QByteArray big(300000, 'b');
        // The phone sends no length; the 300000-byte listed size is what counts as complete.
        QTest::newRow("no length, whole") << QStringList{"--fault", "/download:unsized"} << Files{{"f.bin", big}}
                                          << Files{{"f.bin", "old"}} << QStringList{"pull", "/f.bin"} << 0 << same
                                          << Files{{"f.bin", big}} << QStringList{"[VERIFY] f.bin：SHA-256 校验通过"};
        // The stream ends at 1000 bytes, short of the listed size: the pull fails and the old
        // local file stays.
        QTest::newRow("no length, cut short")
            << QStringList{"--fault", "/download:unsized-short:1000"} << Files{{"f.bin", big}}
            << Files{{"f.bin", "old"}} << QStringList{"pull", "/f.bin"} << 1 << same << same << QStringList{"f.bin："};
        // The stream runs on past the listed size; the pull is cut off at 300000 bytes and nothing
        // is kept.
        QTest::newRow("no length, endless")
            << QStringList{"--fault", "/download:unsized-endless"} << Files{{"f.bin", big}} << Files{{"f.bin", "old"}}
            << QStringList{"pull", "/f.bin"} << 1 << same << same
            << QStringList{"手机发来的内容超过了应有的 300000 字节，已中止"};
    }

    void answersOfOtherPhones()
    {
        using Files = QMap<QString, QByteArray>;
        QFETCH(QStringList, phoneArgs);
        QFETCH(Files, phoneFiles);
        QFETCH(Files, localFiles);
        QFETCH(QStringList, args);
        QFETCH(Files, phoneAfter);
        QFETCH(Files, localAfter);
        QFETCH(QStringList, said);
        PhoneProcess phone;
        QVERIFY2(phone.start(phoneArgs), qPrintable(phone.errorText()));
        QTemporaryDir work;
        // Keys are relative paths, and writeFile creates their folders.
        for (auto it = phoneFiles.cbegin(); it != phoneFiles.cend(); ++it)
            writeFile(phone.root() + "/" + it.key(), it.value());
        for (auto it = localFiles.cbegin(); it != localFiles.cend(); ++it)
            writeFile(work.filePath(it.key()), it.value());
        using transferfixture::snapshot;
        const auto phoneBefore = snapshot(phone.root());
        // Taken before the run so the "=" rows can be compared against them.
        const auto localBefore = snapshot(work.path());

        const Run run = runCli(args + QStringList{"--phone", phone.address()}, work.path());
        QTEST(run.exitCode, "exitCode");
        // stdout and stderr are joined, so each expected part may appear in either stream.
        const QString told = run.out + run.err;
        for (const QString& part : said)
            QVERIFY2(told.contains(part), qPrintable(told));
        // Nothing of the phone's reaches the terminal unmade-visible.
        QVERIFY2(!told.contains(QChar(0x1b)), qPrintable(told));
        // For a "=" row the side must equal its earlier snapshot; otherwise it must equal the
        // row's files plus their folders.
        QCOMPARE(snapshot(phone.root()), phoneAfter.contains("=") ? phoneBefore : withFolders(phoneAfter));
        QCOMPARE(snapshot(work.path()), localAfter.contains("=") ? localBefore : withFolders(localAfter));
    }

    // The settings hold this computer's identity toward phones: only the user may read them.
    void settingsAreTheUsersOwn()
    {
        PhoneProcess phone;
        QVERIFY2(phone.start(), qPrintable(phone.errorText()));
        QTemporaryDir home;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A config home of its own, not the shared one, so the folder and file are created by this
        // run with the CLI's own permissions.
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("ZORVANE_CLI_BIN"), {"info", "--phone", phone.address()});
        // Any command that reaches the phone will do; info is enough to make the program write its
        // settings.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QFileInfo folder(home.filePath("config/Zorvane"));
        const QFileInfo file(home.filePath("config/Zorvane/Zorvane.conf"));
        QVERIFY(file.size() > 0); // written: the identity and the phone's address
        // Every group and other bit; none may be set on the folder or the file.
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                            | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(folder.permissions() & others, QFile::Permissions());
        QCOMPARE(file.permissions() & others, QFile::Permissions());
    }

    void syncRefusals_data()
    {
        QTest::addColumn<QStringList>("phoneArgs");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("err");
        QTest::newRow("no direction") << QStringList{} << QStringList{"sync", "F", "/F"} << 2
                                      << QStringList{"sync 需要 --to-phone 或 --to-computer 之一"};
        QTest::newRow("both directions") << QStringList{}
                                         << QStringList{"sync", "F", "/F", "--to-phone", "--to-computer"} << 2
                                         << QStringList{"sync 需要 --to-phone 或 --to-computer 之一"};
        QTest::newRow("--delete with push")
            << QStringList{} << QStringList{"push", "F", "--delete"} << 2 << QStringList{"--delete 只用于 sync"};
        // x.txt is a file, not a folder, so sync refuses it.
        QTest::newRow("not a folder") << QStringList{} << QStringList{"sync", "x.txt", "/x", "--to-phone"} << 1
                                      << QStringList{"x.txt：不是本机文件夹"};
        // G exists on neither side.
        QTest::newRow("no such phone folder") << QStringList{} << QStringList{"sync", "G", "/G", "--to-computer"} << 1
                                              << QStringList{"手机上没有文件夹「/G」"};
        // The refusal also names the full-transfer command the user could run instead.
        QTest::newRow("phone without digests")
            << QStringList{"--no-hash"} << QStringList{"sync", "F", "/F", "--to-phone"} << 1
            << QStringList{"F：手机端未提供哈希接口，无法比较两边的文件", "可改用完整推送：zorvane-cli push "};
        QTest::newRow("phone without digests, dry run")
            << QStringList{"--no-hash"} << QStringList{"sync", "F", "/F", "--to-computer", "--dry-run"} << 1
            << QStringList{"手机端未提供哈希接口，无法比较两边的文件", "可改用完整拉取：zorvane-cli pull /F --to "};
    }

    void syncRefusals()
    {
        QFETCH(QStringList, phoneArgs);
        QFETCH(QStringList, args);
        QFETCH(QStringList, err);
        PhoneProcess phone;
        QVERIFY2(phone.start(phoneArgs), qPrintable(phone.errorText()));
        writeFile(phone.root() + "/F/a.txt", "a");
        QTemporaryDir work;
        // The phone's F/a.txt differs from the local one, so any row that did write would change
        // it; the final check shows that none did.
        writeFile(work.filePath("F/a.txt"), "changed");
        writeFile(work.filePath("x.txt"), "x");
        const Run run = runCli(args + QStringList{"--phone", phone.address()}, work.path());
        QTEST(run.exitCode, "exitCode");
        for (const QString& part : err)
            QVERIFY2(run.err.contains(part), qPrintable(run.err));
        QCOMPARE(readFile(phone.root() + "/F/a.txt"), QByteArray("a"));
    }

    void interruptCancelsTheRunningTransfer_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("Ctrl+C") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }

    // The phone stalls mid-file; the signal ends the pull at once, keeps the old local file and
    // leaves nothing half-written.
    void interruptCancelsTheRunningTransfer()
    {
        QFETCH(int, signal);
        PhoneProcess phone;
        // The phone stops sending part of the way through the 1,000,000-byte file.
        QVERIFY2(phone.start({"--fault", "/download:stall-mid:100000"}), qPrintable(phone.errorText()));
        writeFile(phone.root() + "/big.bin", QByteArray(1000000, 'n'));
        QTemporaryDir into;
        writeFile(into.filePath("big.bin"), "old");

        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The same config home runCli uses.
        env.insert("XDG_CONFIG_HOME", userConfig().path());
        cli.setProcessEnvironment(env);
        // Started directly, not through runCli, which would block until exit; the signal must
        // arrive while the pull is still running.
        cli.start(qEnvironmentVariable("ZORVANE_CLI_BIN"),
                  {"pull", "/big.bin", "--to", into.path(), "--phone", phone.address()});
        QVERIFY(cli.waitForStarted());
        // Under way once its temporary file has the stalled bytes.
        const auto partial = [&] {
            // Hidden files are listed because the partial download need not be visible. Any
            // non-empty file other than big.bin counts.
            for (const QFileInfo& info : QDir(into.path()).entryInfoList(QDir::Files | QDir::Hidden)) {
                if (info.fileName() != "big.bin" && info.size() > 0)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(partial(), 10000);
        ::kill(pid_t(cli.processId()), signal);
        // Far sooner than the 30 s after which a stalled phone is given up.
        QVERIFY(cli.waitForFinished(5000));
        // A normal exit with code 1: the program caught the signal and ended on its own, not by
        // the signal's default action.
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 1);
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QVERIFY2(err.contains("big.bin：已取消"), qPrintable(err));
        // Only big.bin remains, so the partial file was removed.
        QCOMPARE(QDir(into.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"big.bin"});
        QCOMPARE(readFile(into.filePath("big.bin")), QByteArray("old"));
    }
};

// Supplies main() with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TransferCliTest)
#include "tst_transfercli.moc"
