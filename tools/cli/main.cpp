/*
 * Entry point of the command-line tool. It sets the application's identity and private settings,
 * and answers --help and --version before any parsing. The remaining arguments are parsed into a
 * CliCommand, which runs as a coroutine inside the Qt event loop; its ExitStatus becomes the
 * process exit code. A parse error prints a hint and exits with the usage status.
 */
#include "clicommand.h"
#include "common/privatesettings.h"
#include "clioutput.h"

#include "common/languagemanager.h"
#include "transport/diagnostics.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// --help and --version win over everything else before a "--", as in most tools.
bool asksFor(const QStringList& arguments, std::initializer_list<const char*> options)
{
    // Arguments are scanned in order, so an option after "--" is an operand and is ignored.
    // Example: ["push", "--", "--help"] returns false.
    for (const QString& arg : arguments) {
        if (arg == QLatin1String("--"))
            return false;
        for (const char* option : options) {
            if (arg == QLatin1String(option))
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Zorvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZORVANE_VERSION));
    makeSettingsPrivate();
    LanguageManager::shared();

    // mid(1) drops the program's own name.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (asksFor(arguments, {"--help", "-h"})) {
        printOut(CliCommand::usage());
        return int(ExitStatus::done);
    }
    if (asksFor(arguments, {"--version"})) {
        printOut(QStringLiteral("zorvane-cli ") + QCoreApplication::applicationVersion());
        return int(ExitStatus::done);
    }
    QString error;
    auto command = CliCommand::parse(arguments, &error);
    if (!command) {
        printError(error);
        printError(localized("运行 zorvane-cli --help 查看用法"));
        return int(ExitStatus::usage);
    }
    if (command->isHelp()) {
        printOut(CliCommand::usage());
        return int(ExitStatus::done);
    }
    // "[DIAG] " lines carry full local paths and internal names: on the command line they are
    // for whoever asks, and kept off the results on standard output.
    Diagnostics::setDiagnosticSink(command->isVerbose() ? Diagnostics::DiagnosticSink::standardError
                                                        : Diagnostics::DiagnosticSink::nowhere);
    // Stays failed if the loop ends without the coroutine having set it.
    ExitStatus status = ExitStatus::failed;
    // The command starts from a zero-delay timer, so it runs only once exec() has the event loop
    // going. The coroutine quits the loop when run() returns. Capturing status by reference holds
    // because main's frame outlives exec().
    QTimer::singleShot(0, [&] {
        [](CliCommand& cmd, ExitStatus& result) -> QCoro::Task<void> {
            result = co_await cmd.run();
            QCoreApplication::quit();
        }(*command, status);
    });
    QCoreApplication::exec();
    return int(status);
}
