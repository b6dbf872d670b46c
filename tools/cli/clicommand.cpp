/*
 * Turns the words after the program name into a CliCommand and then runs it. parse reads the
 * arguments left to right. The first word that is not an option names the command, and every later
 * one is an operand. Options set switches or values. The result is then checked against the
 * command's row in commandShapes and against rules that tie options together. run creates the
 * services, connects unless the command is devices, and passes the connected session to printInfo
 * or runRemote. worse ranks outcomes so that a run doing several things ends with the most serious
 * one.
 */
#include "clicommand.h"

#include "clioutput.h"
#include "cliservices.h"

#include "common/bytecountformat.h"
#include "common/languagemanager.h"
#include "common/texttemplate.h"

#include <QHash>

namespace {

// What each command takes: operands at least and at most (-1 for no limit), and whether --to.
struct CommandShape
{
    // The operand count must be within these bounds. For example, mv needs at least a source and a
    // folder ({2, -1}), and rename takes exactly two ({2, 2}).
    int leastOperands;
    int mostOperands;
    bool takesTo = false;
};

const QHash<QString, CommandShape>& commandShapes()
{
    // Built once, on the first call. A command missing from this table is reported as unknown by
    // parse, so every runnable command except help must be listed here.
    static const QHash<QString, CommandShape> shapes{
        {QStringLiteral("devices"), {0, 0}},     {QStringLiteral("info"), {0, 0}},
        {QStringLiteral("ls"), {0, 1}},          {QStringLiteral("mkdir"), {1, 1}},
        {QStringLiteral("rm"), {1, -1}},         {QStringLiteral("mv"), {2, -1}},
        {QStringLiteral("cp"), {2, -1}},         {QStringLiteral("rename"), {2, 2}},
        {QStringLiteral("push"), {1, -1, true}}, {QStringLiteral("pull"), {1, -1, true}},
        {QStringLiteral("sync"), {2, 2}},
    };
    return shapes;
}

} // namespace

ExitStatus worse(ExitStatus a, ExitStatus b)
{
    // The rank order differs from the numeric exit codes. checkFailed is 3 as an exit code but
    // ranks below failed (2), so worse(checkFailed, failed) gives failed.
    const auto rank = [](ExitStatus status) {
        switch (status) {
        case ExitStatus::done:
            return 0;
        case ExitStatus::checkFailed:
            return 1;
        case ExitStatus::failed:
            return 2;
        case ExitStatus::usage:
            return 3;
        }
        // Reached only by a value outside the enum, for example one cast from an integer. Such a
        // value ranks like done.
        return 0;
    };
    // When both ranks are equal, the first argument is kept.
    return rank(a) >= rank(b) ? a : b;
}

QString CliCommand::usage()
{
    return localized(
        "用法：zorvane-cli 命令 [参数...] [--phone HOST:PORT | --device 名称] [--code 配对码] [--verbose]\n"
        "\n"
        "命令：\n"
        "  devices                   列出局域网和 iPhone 数据线上发现的手机（最多等几秒），以及按地址记住的手机\n"
        "  info                      连接手机（给出配对码时先配对），显示名称、系统版本和可用空间\n"
        "  ls [远程路径]             列出文件舱里的文件夹（默认根目录 /）\n"
        "  mkdir 远程路径            新建文件夹\n"
        "  rm 远程路径...            删除文件或文件夹\n"
        "  mv 远程路径... 目标文件夹 移动到目标文件夹\n"
        "  cp 远程路径... 目标文件夹 复制到目标文件夹\n"
        "  rename 远程路径 新名称    重命名\n"
        "  push 本机路径... [--to 远程文件夹] [--skip-existing | --keep-both]\n"
        "                            推送文件或文件夹（默认到根目录 /），推送后校验\n"
        "  pull 远程路径... [--to 本机文件夹] [--skip-existing | --keep-both]\n"
        "                            拉取文件或文件夹（默认到当前目录），拉取后校验\n"
        "  sync 本机文件夹 远程文件夹 --to-phone|--to-computer [--delete] [--dry-run]\n"
        "                            同步同一个文件夹的两边：先比较两边的 SHA-256，只发送对方缺少或\n"
        "                            内容不同的文件，发送后校验。对方多出的文件只列出、不删除\n"
        "  help                      显示本说明\n"
        "\n"
        "选项（也可写成 --选项=值）：\n"
        "  --phone HOST:PORT         手机的地址，也可写成 http://HOST:PORT。连上后会被记住\n"
        "  --device 名称             按名称连接发现的或记住的手机（见 devices）。\n"
        "                            两者都不给时，连接唯一找到的那部手机\n"
        "  --code 配对码             手机要求配对时，手机「连接管理」里显示的 6 位数字。\n"
        "                            配对会被记住：同一台电脑之后连接这部手机不必再给\n"
        "  --to 文件夹               push 和 pull 的目标文件夹\n"
        "  --to-phone, --to-computer sync 的方向：电脑到手机，或手机到电脑\n"
        "  --delete                  sync 时删除接收方多出的文件（校验通过之后才删除）\n"
        "  --dry-run                 sync 只列出将发送和将删除的文件，两边都不改动\n"
        "  --skip-existing           push 和 pull 时目标处已有同名项就跳过它，不传送\n"
        "  --keep-both               push 和 pull 时目标处已有同名项就两者都保留，新的一份改名为\n"
        "                            「名称 (1).jpg」这样的名字\n"
        "  --verbose                 在标准错误上显示 [DIAG] 诊断行（含本机完整路径）\n"
        "  --help, --version         显示本说明或版本\n"
        "  --                        其后的参数都是名称，即使以「-」开头\n"
        "\n"
        "push 和 pull 默认替换目标文件夹里的同名文件（同名文件夹则合并进去）。点开头的隐藏项在推送的文件夹里会被跳过\n"
        "（并说明跳过了几个）；在命令行上直接写出的隐藏文件或文件夹照常推送。\n"
        "每次传送后用 SHA-256 校验，结果以「[VERIFY] 」开头写在标准输出上。\n"
        "传送中按 Ctrl+C（或收到 SIGTERM）会取消正在进行和等待中的传送：本机不留下写了一半的文件，\n"
        "同名的旧文件保持原样；再按一次 Ctrl+C 立即退出。\n"
        "\n"
        "退出码：\n"
        "  0  全部完成并通过校验（手机不提供哈希接口时未校验，会在标准错误上说明）\n"
        "  1  失败：有一项没有完成（连接、找不到、手机拒绝、空间不足、没有可传送的内容、已取消……）\n"
        "  2  命令行有误\n"
        "  3  已传送，但 SHA-256 校验未通过或无法完成");
}

std::optional<CliCommand> CliCommand::parse(const QStringList& arguments, QString* error)
{
    CliCommand command;
    QStringList givenOptions;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // A lone "-" is not an option, so it becomes the command or an operand. Once "--" has been
        // seen, every later word is an operand, including a second "--".
        const bool isOption = !optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1;
        if (!isOption) {
            if (command.m_command.isEmpty())
                command.m_command = arg;
            else
                command.m_operands << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // The name is split at the first '=' only. For example, "--to=a=b" gives the name "--to"
        // and the value "a=b".
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? arg : arg.left(equals);
        std::optional<QString> inlineValue;
        if (equals >= 0)
            inlineValue = arg.mid(equals + 1);
        // Switches without a value.
        bool* flag = nullptr;
        if (name == QLatin1String("--verbose"))
            flag = &command.m_verbose;
        else if (name == QLatin1String("--to-phone"))
            flag = &command.m_toPhone;
        else if (name == QLatin1String("--to-computer"))
            flag = &command.m_toComputer;
        else if (name == QLatin1String("--delete"))
            flag = &command.m_delete;
        else if (name == QLatin1String("--dry-run"))
            flag = &command.m_dryRun;
        else if (name == QLatin1String("--skip-existing"))
            flag = &command.m_skipExisting;
        else if (name == QLatin1String("--keep-both"))
            flag = &command.m_keepBoth;
        if (flag) {
            // Any '=' after a switch is rejected, even an empty one. "--verbose=" fails here.
            if (inlineValue) {
                *error = localizedFormat("%@ 不带值", {name});
                return std::nullopt;
            }
            *flag = true;
            // --verbose is left out of givenOptions because it is allowed with every command. The
            // loop below only checks which commands accept the other switches.
            if (name != QLatin1String("--verbose"))
                givenOptions << name;
            continue;
        }
        std::optional<QString>* target = nullptr;
        if (name == QLatin1String("--code"))
            target = &command.m_code;
        else if (name == QLatin1String("--to"))
            target = &command.m_to;
        else if (name == QLatin1String("--device"))
            target = &command.m_device;
        else if (name != QLatin1String("--phone")) {
            *error = localizedFormat("未知选项：%@（以「-」开头的名称请写在 -- 之后）", {arg});
            return std::nullopt;
        }
        std::optional<QString> value = inlineValue;
        // With no '=', the next argument becomes the value even if it starts with '-'. For
        // example, "--to --delete" sets --to to "--delete". The index moves past it so the value
        // is not read again as a word.
        if (!value && i + 1 < arguments.size())
            value = arguments[++i];
        // An empty value is refused in both forms, as "--code=" or as "--code" followed by "".
        if (!value || value->isEmpty()) {
            *error = localizedFormat("%@ 需要一个值", {name});
            return std::nullopt;
        }
        givenOptions << name;
        // A repeated value option keeps its last value. A repeated switch just stays true.
        if (target) {
            *target = value;
            continue;
        }
        command.m_phone = PhoneAddress::parse(*value);
        if (!command.m_phone) {
            *error = localizedFormat("--phone 需要 HOST:PORT 或 http://HOST:PORT 形式的地址，而不是「%@」", {*value});
            return std::nullopt;
        }
    }
    // help skips every check below, so "help extra --delete" is still accepted.
    if (command.m_command == QLatin1String("help"))
        return command;
    const auto shape = commandShapes().constFind(command.m_command);
    if (shape == commandShapes().cend()) {
        *error = command.m_command.isEmpty() ? localized("缺少命令") : localized("未知命令：") + command.m_command;
        return std::nullopt;
    }
    const int given = int(command.m_operands.size());
    // A mostOperands of -1 means there is no upper limit. For example, rm with five paths passes,
    // but ls with two fails because its limit is 1.
    if (given < shape->leastOperands || (shape->mostOperands >= 0 && given > shape->mostOperands)) {
        *error = localized("参数个数不对：") + command.m_command;
        return std::nullopt;
    }
    // Only push and pull have takesTo set in commandShapes.
    if (command.m_to && !shape->takesTo) {
        *error = localizedFormat("%@ 不接受 --to", {command.m_command});
        return std::nullopt;
    }
    const bool isSync = command.m_command == QLatin1String("sync");
    // Every switch that was given, apart from --verbose, is checked here against the command that
    // accepts it. Value options are also in the list but match neither test.
    for (const QString& given : std::as_const(givenOptions)) {
        const bool syncOnly = given == QLatin1String("--to-phone") || given == QLatin1String("--to-computer")
                              || given == QLatin1String("--delete") || given == QLatin1String("--dry-run");
        if (syncOnly && !isSync) {
            *error = localizedFormat("%@ 只用于 sync", {given});
            return std::nullopt;
        }
        const bool transferOnly = given == QLatin1String("--skip-existing") || given == QLatin1String("--keep-both");
        if (transferOnly && command.m_command != QLatin1String("push") && command.m_command != QLatin1String("pull")) {
            *error = localizedFormat("%@ 只用于 push 和 pull", {given});
            return std::nullopt;
        }
    }
    if (command.m_skipExisting && command.m_keepBoth) {
        *error = localized("--skip-existing 和 --keep-both 只能给一个");
        return std::nullopt;
    }
    // Rejects both directions given at once as well as neither, because the two flags are equal in
    // both cases.
    if (isSync && command.m_toPhone == command.m_toComputer) {
        *error = localized("sync 需要 --to-phone 或 --to-computer 之一");
        return std::nullopt;
    }
    // The index is safe only because the shape check above has already required exactly two
    // operands for rename. This test must stay after that check.
    if (command.m_command == QLatin1String("rename") && command.m_operands[1].trimmed().isEmpty()) {
        *error = localized("新名称不能为空");
        return std::nullopt;
    }
    if (command.m_phone && command.m_device) {
        *error = localized("--phone 和 --device 只能给一个");
        return std::nullopt;
    }
    return command;
}

QCoro::Task<ExitStatus> CliCommand::run()
{
    // Discovery runs only when the run needs it, to find a phone or to list them.
    CliServices services;
    // devices lists phones and never connects, so it returns before connectPhone.
    if (m_command == QLatin1String("devices"))
        co_return co_await runDevices(services);
    const ExitStatus connected = co_await connectPhone(services);
    // connectPhone has already printed why the connection failed. Its outcome is returned
    // unchanged.
    if (connected != ExitStatus::done)
        co_return connected;
    if (m_command == QLatin1String("info"))
        co_return printInfo(*services.session.device());
    co_return co_await runRemote(services);
}

ExitStatus CliCommand::printInfo(const DeviceInfo& device)
{
    printOut(localized("名称：") + device.name);
    printOut(localized("系统版本：") + device.systemVersion);
    // No figure is not an empty phone.
    printOut(localized("可用空间：")
             + (device.storageFree ? formatByteCount(*device.storageFree) : localized("未知（手机未提供）")));
    // The platform line is printed only when the phone reports a platform. The other three lines
    // are always printed.
    if (!device.platform.isEmpty())
        printOut(localized("平台：") + device.platform);
    return ExitStatus::done;
}

ExistingTarget CliCommand::existingTarget() const
{
    // parse never allows both switches together, so the order of these two tests cannot change the
    // result. With neither switch, the default is replace.
    if (m_skipExisting)
        return ExistingTarget::skip;
    if (m_keepBoth)
        return ExistingTarget::keepBoth;
    return ExistingTarget::replace;
}
