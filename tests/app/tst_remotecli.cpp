/*
 * Runs the command-line client as a separate process against a phone server started through
 * PhoneProcess. Each run is checked on its exit code, standard output, standard error and the
 * files left under the phone's root. The binary path comes from ZORVANE_CLI_BIN. Each run gets its
 * own XDG_CONFIG_HOME, so remembered phones and pairings carry over only where a case passes a
 * shared folder. Table rows cover file commands and option parsing; the other cases cover
 * addresses that cannot be used, the help text and choosing a remembered phone by name.
 */
#include "phonefixture.h"
#include "phoneprocess.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// zorvane-cli's file-cabin commands, run as a user would against the stand-in phone.
class RemoteCliTest : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void phonesThatCannotBeUsed_data();
    void phonesThatCannotBeUsed();
    void helpTellsWhatUsersNeedToKnow();
    void phonesByNameOrTheOnlyOne();
};

namespace {

// Outcome of one run, with both streams decoded as UTF-8.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs with its settings in `configHome`, or in a folder of its own.
Run runCli(const QStringList& args, const QString& configHome = {})
{
    // Used only when configHome is empty; the folder is deleted when runCli returns.
    QTemporaryDir config;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", configHome.isEmpty() ? config.path() : configHome);
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("ZORVANE_CLI_BIN"), args);
    // Waits up to 30 seconds, then reads the exit code and both streams.
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

// Each row starts a phone with phoneArgs and runs the client with args after --phone. present and
// absent list paths under the phone root that must or must not exist afterwards. Every row starts
// from a.txt, DCIM/x.jpg and an empty DCIM/Sub.
void RemoteCliTest::commands_data()
{
    QTest::addColumn<QStringList>("phoneArgs");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // the whole of standard output, or "~text" for a part of it
    QTest::addColumn<QString>("err"); // the whole of standard error, or "~text" for a part of it
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    const QStringList none;
    // A phone reached by its address is a WiFi connection in failure texts.
    const QString wifi = QStringLiteral("WiFi");

    // ls prints size, a tab and the name; folders end in '/' and show a dash for their size. The
    // expected sizes match each file's tree path in bytes: a.txt is 5 bytes and DCIM/x.jpg is 10.
    QTest::newRow("ls root") << none << QStringList{"ls"} << 0 << "—\tDCIM/\n5 B\ta.txt\n"
                             << "" << none << none;
    // No leading slash and a doubled trailing slash still name DCIM.
    QTest::newRow("ls folder, typed loosely") << none << QStringList{"ls", "DCIM//"} << 0 << "—\tSub/\n10 B\tx.jpg\n"
                                              << "" << none << none;
    QTest::newRow("ls missing") << none << QStringList{"ls", "/missing"} << 1 << ""
                                << wifi + " 列目录失败（HTTP 404）\n"
                                << none << none;
    // Blanks around the new name are trimmed, so DCIM/New is made.
    QTest::newRow("mkdir") << none << QStringList{"mkdir", "/DCIM/ New "} << 0 << ""
                           << "" << QStringList{"DCIM/New"} << none;
    // Missing parents are not created, and the absent check confirms that no was not made.
    QTest::newRow("mkdir without parent")
        << none << QStringList{"mkdir", "/no/New"} << 1 << "" << wifi + " 建目录失败（HTTP 404）\n"
        << none << QStringList{"no"};
    // The root cannot be a target; the client refuses this with the message shown.
    QTest::newRow("mkdir root") << none << QStringList{"mkdir", "/"} << 1 << ""
                                << "/：不能对文件舱根目录操作\n"
                                << none << none;
    // Deletes from the root and from DCIM in one command, while DCIM itself must remain.
    QTest::newRow("rm in two folders") << none << QStringList{"rm", "/a.txt", "DCIM/x.jpg", "/DCIM/Sub"} << 0 << ""
                                       << "" << QStringList{"DCIM"} << QStringList{"a.txt", "DCIM/x.jpg", "DCIM/Sub"};
    // One missing operand makes the run exit 1, but the existing a.txt is still deleted.
    QTest::newRow("rm with a missing path") << none << QStringList{"rm", "/nope", "/a.txt"} << 1 << ""
                                            << "/nope：文件舱里没有这一项\n"
                                            << none << QStringList{"a.txt"};
    // The phone is told to answer 500 on /delete, so the error shows the status and a.txt stays.
    QTest::newRow("rm refused by the phone")
        << QStringList{"--fault", "/delete:status:500"} << QStringList{"rm", "/a.txt"} << 1 << ""
        << "a.txt：删除失败（HTTP 500）\n"
        << QStringList{"a.txt"} << none;
    // With several operands the last is the target folder, so both sources move into DCIM/Sub.
    QTest::newRow("mv") << none << QStringList{"mv", "/a.txt", "/DCIM/x.jpg", "/DCIM/Sub"} << 0 << ""
                        << "" << QStringList{"DCIM/Sub/a.txt", "DCIM/Sub/x.jpg"} << QStringList{"a.txt", "DCIM/x.jpg"};
    // Moving a folder into its own subfolder is refused and nothing moves.
    QTest::newRow("mv into itself") << none << QStringList{"mv", "/DCIM", "/DCIM/Sub"} << 1 << ""
                                    << "DCIM：目标不能是自身或其子目录\n"
                                    << QStringList{"DCIM/Sub"} << QStringList{"DCIM/Sub/DCIM"};
    // DCIM cannot be copied into its own subfolder, giving exit 1, yet a.txt is still copied into
    // DCIM/Sub.
    QTest::newRow("cp") << none << QStringList{"cp", "/DCIM", "/a.txt", "/DCIM/Sub/"} << 1 << ""
                        << "DCIM：目标不能是自身或其子目录\n"
                        << QStringList{"a.txt", "DCIM/Sub/a.txt"} << none;
    // Copying into the folder the file already sits in adds a copy with a suffix before the
    // extension and keeps the original.
    QTest::newRow("cp beside the original") << none << QStringList{"cp", "/a.txt", "/"} << 0 << ""
                                            << "" << QStringList{"a.txt", "a 副本.txt"} << none;
    QTest::newRow("rename") << none << QStringList{"rename", "/DCIM/x.jpg", "y.jpg"} << 0 << ""
                            << "" << QStringList{"DCIM/y.jpg"} << QStringList{"DCIM/x.jpg"};
    // A new name with a slash is refused, and nothing moves.
    QTest::newRow("rename with a slash") << none << QStringList{"rename", "/a.txt", "DCIM/a.txt"} << 1 << ""
                                         << "名称不能包含「/」\n"
                                         << QStringList{"a.txt"} << QStringList{"DCIM/a.txt"};
    // A phone started with a pairing code refuses the client until --code is given; only part of
    // the message is matched.
    QTest::newRow("pairing needed") << QStringList{"--pairing-code", "246801"} << QStringList{"ls"} << 1 << ""
                                    << "~手机端需要配对" << none << none;
    QTest::newRow("paired with the code")
        << QStringList{"--pairing-code", "246801"} << QStringList{"mkdir", "/P", "--code", "246801"} << 0 << ""
        << "" << QStringList{"P"} << none;
    // Phone description for info. 5000000000 free bytes must print as 5.00 GB, which means
    // dividing by 10^9 (dividing by 2^30 would give 4.66).
    const QStringList described{"--name",     "测试机", "--system-version", "iOS 17.5", "--storage-free", "5000000000",
                                "--platform", "ios",    "--pairing-code",   "246801"};
    QTest::newRow("info") << described << QStringList{"info", "--code", "246801"} << 0
                          << "名称：测试机\n系统版本：iOS 17.5\n可用空间：5.00 GB\n平台：ios\n"
                          << "" << none << none;
    QTest::newRow("info with a wrong code") << described << QStringList{"info", "--code", "111111"} << 1 << ""
                                            << "配对码不正确，请核对手机上「连接管理」里显示的 6 位数字\n"
                                            << none << none;
    // Usage errors exit 2; mv needs a source and a target.
    QTest::newRow("operands missing") << none << QStringList{"mv", "/a.txt"} << 2 << ""
                                      << "~参数个数不对：mv" << none << none;
    QTest::newRow("pairing needed says how") << QStringList{"--pairing-code", "246801"} << QStringList{"ls"} << 1 << ""
                                             << "~再运行一次：加上 --code 配对码" << none << none;
    // --code=VALUE is accepted as well, and options may come before the operand.
    QTest::newRow("option=value") << QStringList{"--pairing-code", "246801"}
                                  << QStringList{"mkdir", "--code=246801", "/P"} << 0 << ""
                                  << "" << QStringList{"P"} << none;
    // After --, a name starting with a dash is an operand, so a folder named -n is made.
    QTest::newRow("-- before a name with a dash") << none << QStringList{"mkdir", "--", "-n"} << 0 << ""
                                                  << "" << QStringList{"-n"} << none;
    // Without --, -n is an unknown option, so the run exits 2 and makes nothing.
    QTest::newRow("a dash name without --") << none << QStringList{"mkdir", "-n"} << 2 << ""
                                            << "~未知选项：-n" << none << QStringList{"-n"};
    QTest::newRow("an option the command does not take") << none << QStringList{"ls", "--to", "/DCIM"} << 2 << ""
                                                         << "~ls 不接受 --to" << none << none;
    // An empty or all-blank new name is refused as a usage error before anything is renamed.
    QTest::newRow("rename to nothing") << none << QStringList{"rename", "/a.txt", ""} << 2 << ""
                                       << "~新名称不能为空" << QStringList{"a.txt"} << none;
    QTest::newRow("rename to blanks") << none << QStringList{"rename", "/a.txt", "  "} << 2 << ""
                                      << "~新名称不能为空" << QStringList{"a.txt"} << none;
    // help and --version exit 0; only a part of their output is matched.
    QTest::newRow("help") << none << QStringList{"help"} << 0 << "~退出码："
                          << "" << none << none;
    QTest::newRow("version") << none << QStringList{"--version"} << 0 << "~zorvane-cli "
                             << "" << none << none;
}

void RemoteCliTest::commands()
{
    QFETCH(QStringList, phoneArgs);
    QFETCH(QStringList, args);
    QFETCH(QString, err);

    // Without the binary path in the environment, every row fails here.
    const QString cli = qEnvironmentVariable("ZORVANE_CLI_BIN");
    QVERIFY(!cli.isEmpty());
    PhoneProcess phone;
    QVERIFY2(phone.start(phoneArgs), qPrintable(phone.errorText()));
    // The trailing slash in DCIM/Sub/ makes a folder, as the ls rows show.
    phonefixture::makeTree(phone.root(), {"a.txt", "DCIM/x.jpg", "DCIM/Sub/"});

    QTemporaryDir config;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fresh config folder, so no earlier pairing or remembered phone is seen.
    env.insert("XDG_CONFIG_HOME", config.path());
    process.setProcessEnvironment(env);
    // The address first: after a "--" everything is a name.
    process.start(cli, QStringList{"--phone", phone.address()} + args);
    QVERIFY(process.waitForFinished(30000));
    const QString outText = QString::fromUtf8(process.readAllStandardOutput());
    const QString errText = QString::fromUtf8(process.readAllStandardError());

    QTEST(process.exitCode(), "exitCode");
    QFETCH(QString, out);
    // A leading '~' means the rest must appear somewhere in the stream; otherwise the whole stream
    // must match, so "" means nothing was printed.
    if (out.startsWith('~'))
        QVERIFY2(outText.contains(out.mid(1)), qPrintable(outText));
    else
        QCOMPARE(outText, out);
    if (err.startsWith('~'))
        QVERIFY2(errText.contains(err.mid(1)), qPrintable(errText));
    else
        QCOMPARE(errText, err);
    QFETCH(QStringList, present);
    // Paths are checked on the phone's real root, not through the client.
    for (const QString& path : present)
        QVERIFY2(QFileInfo::exists(phone.root() + "/" + path), qPrintable(path));
    QFETCH(QStringList, absent);
    for (const QString& path : absent)
        QVERIFY2(!QFileInfo::exists(phone.root() + "/" + path), qPrintable(path));
}

// What was tried and why it failed, in words a user can act on. "ADDRESS" is the stand-in's.
void RemoteCliTest::phonesThatCannotBeUsed_data()
{
    QTest::addColumn<QStringList>("phoneArgs");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");

    const QStringList none;
    // Nothing listens on port 1 on loopback, so the connection is refused.
    QTest::newRow("nothing listening") << none << "127.0.0.1:1" << 1 << "无法连接 127.0.0.1:1：连接被拒绝\n";
    QTest::newRow("written as a web address") << none << "http://ADDRESS/" << 0 << "";
    QTest::newRow("another scheme") << none << "https://ADDRESS" << 2 << "~--phone 需要 HOST:PORT";
    // The faults make /info answer 404, or 200 with a body that is not a JSON object, so the
    // server is reachable but not recognised.
    QTest::newRow("a web server without /info") << QStringList{"--fault", "/info:status:404"} << "ADDRESS" << 1
                                                << "ADDRESS 上的服务不是手机的文件服务（/info 答复 HTTP 404）\n";
    QTest::newRow("a web server answering something else")
        << QStringList{"--fault", "/info:status:200"} << "ADDRESS" << 1
        << "ADDRESS 上的服务不像手机的文件服务：手机信息无法解读：不是有效的 JSON 对象\n";
}

void RemoteCliTest::phonesThatCannotBeUsed()
{
    QFETCH(QStringList, phoneArgs);
    QFETCH(QString, phone);
    QFETCH(QString, err);
    PhoneProcess stand;
    QVERIFY2(stand.start(phoneArgs), qPrintable(stand.errorText()));
    // The token ADDRESS is replaced by the started phone's host:port in both the argument and the
    // expected text.
    phone.replace("ADDRESS", stand.address());
    err.replace("ADDRESS", stand.address());

    // --phone also works after the command name.
    const Run run = runCli({"ls", "--phone", phone});
    QTEST(run.exitCode, "exitCode");
    if (err.startsWith('~'))
        QVERIFY2(run.err.contains(err.mid(1)), qPrintable(run.err));
    else
        QCOMPARE(run.err, err);
}

void RemoteCliTest::helpTellsWhatUsersNeedToKnow()
{
    // Every listed fragment must appear in standard output, each matched on its own, including the
    // line for exit code 3.
    const Run run = runCli({"--help"});
    QCOMPARE(run.exitCode, 0);
    for (const char* part : {"退出码", "3  已传送，但 SHA-256 校验未通过", "默认替换目标文件夹里的同名文件",
                             "配对会被记住", "--verbose", "--version"})
        QVERIFY2(run.out.contains(QString::fromUtf8(part)), part);
}

// Without --phone a run finds its phone: by --device among the phones found and remembered, or
// the only one there is. (Discovery finds nothing here; the phones are remembered ones.)
void RemoteCliTest::phonesByNameOrTheOnlyOne()
{
    // One config folder shared by every run below, so a phone reached once stays remembered.
    QTemporaryDir config;
    PhoneProcess living, kitchen;
    QVERIFY2(living.start({"--name", "客厅的手机"}), qPrintable(living.errorText()));
    QVERIFY2(kitchen.start({"--name", "厨房的手机"}), qPrintable(kitchen.errorText()));
    phonefixture::makeTree(living.root(), {"客厅.txt"});

    // Nothing remembered yet and nothing discovered: the run exits 1 and points to --phone.
    Run run = runCli({"ls"}, config.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("没有找到手机"), qPrintable(run.err));
    QVERIFY2(run.err.contains("--phone HOST:PORT"), qPrintable(run.err));

    // Reached once by address, it is remembered under its own name.
    QCOMPARE(runCli({"info", "--phone", living.address()}, config.path()).exitCode, 0);
    // devices prints the name, how it was found and the address, separated by tabs.
    run = runCli({"devices"}, config.path());
    QVERIFY2(run.out.contains("客厅的手机\t按地址\t地址：" + living.address() + "\n"), qPrintable(run.out));

    // With exactly one remembered phone, ls uses it; 客厅.txt is 10 bytes in UTF-8.
    run = runCli({"ls"}, config.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QString("10 B\t客厅.txt\n"));

    // Once a second phone is remembered, ls without --device is ambiguous: it exits 2 and names
    // both.
    QCOMPARE(runCli({"info", "--phone", kitchen.address()}, config.path()).exitCode, 0);
    run = runCli({"ls"}, config.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("--device") && run.err.contains("客厅的手机") && run.err.contains("厨房的手机"),
             qPrintable(run.err));

    run = runCli({"ls", "--device", "客厅的手机"}, config.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QString("10 B\t客厅.txt\n"));
    // An unknown name exits 1.
    run = runCli({"ls", "--device=阳台的手机"}, config.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("没有找到名为「阳台的手机」的手机"), qPrintable(run.err));
    // --device and --phone together are a usage error.
    run = runCli({"ls", "--device", "客厅的手机", "--phone", living.address()}, config.path());
    QCOMPARE(run.exitCode, 2);
}

QTEST_GUILESS_MAIN(RemoteCliTest)
#include "tst_remotecli.moc"
