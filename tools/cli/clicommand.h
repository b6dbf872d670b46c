#pragma once

#include "transfers/existingtarget.h"
#include "transport/phoneaddress.h"
#include "transport/wifideviceinfo.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

struct CliServices;
struct DeviceInfo;

// How a run ended, as the process exit status. A run that did several things ends with the
// worst of their outcomes.
enum class ExitStatus : int {
    done = 0,        // everything asked for was done (and checked, where the phone can check)
    failed = 1,      // something asked for was not done
    usage = 2,       // the command line itself was wrong
    checkFailed = 3, // transferred, but the SHA-256 check failed or could not be made
};

// The worse of two outcomes: a failure outweighs a failed check, which outweighs success.
ExitStatus worse(ExitStatus a, ExitStatus b);

// One run of zorvane-cli: the parsed command line and the work it asks for.
class CliCommand
{
public:
    // Parses the arguments after the program name; on a usage error returns nullopt and sets `error`.
    static std::optional<CliCommand> parse(const QStringList& arguments, QString* error);
    static QString usage();

    // The "help" command needs no phone: the usage, printed before any connection.
    bool isHelp() const { return m_command == QLatin1String("help"); }
    bool isVerbose() const { return m_verbose; }

    QCoro::Task<ExitStatus> run();

private:
    // Every command works with the engine's services, connected first to the phone given by
    // --phone or --device, or to the only phone found; `done` when connected, else the outcome
    // after printing why not.
    QCoro::Task<ExitStatus> connectPhone(CliServices& services);
    // Discovery's first complete list (at most a few seconds); false when discovery failed.
    static QCoro::Task<bool> waitForDiscovery(CliServices& services);
    // Which listed phone the run means; nullopt after printing why none.
    std::optional<WiFiDeviceInfo> choosePhone(const QList<WiFiDeviceInfo>& phones, ExitStatus* why) const;
    QCoro::Task<ExitStatus> runDevices(CliServices& services);
    static ExitStatus printInfo(const DeviceInfo& device);
    QCoro::Task<ExitStatus> runRemote(CliServices& services);
    QCoro::Task<ExitStatus> runList(CliServices& services);
    QCoro::Task<ExitStatus> runMakeDirectory(CliServices& services);
    QCoro::Task<ExitStatus> runRemove(CliServices& services);
    QCoro::Task<ExitStatus> runMoveOrCopy(CliServices& services, bool move);
    QCoro::Task<ExitStatus> runRename(CliServices& services);
    // Transfers, each waiting for the queue, then telling what became of every task.
    QCoro::Task<ExitStatus> runPush(CliServices& services);
    QCoro::Task<ExitStatus> runPull(CliServices& services);
    // What push and pull do with an item of the same name at the target: replaced, as cp does,
    // unless --skip-existing or --keep-both says otherwise.
    ExistingTarget existingTarget() const;
    // One folder's two sides made the same, sending only what differs; or, as a dry run, what
    // that would send and remove.
    QCoro::Task<ExitStatus> runSync(CliServices& services);

    QString m_command;
    QStringList m_operands;
    std::optional<PhoneAddress> m_phone;
    std::optional<QString> m_device;
    std::optional<QString> m_code;
    std::optional<QString> m_to;
    bool m_verbose = false;
    bool m_toPhone = false;
    bool m_toComputer = false;
    bool m_delete = false;
    bool m_dryRun = false;
    bool m_skipExisting = false;
    bool m_keepBoth = false;
};
