#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class WiFiTransport;

// What a transfer does where an item of its name is already there: replace it (a folder is
// merged into), leave it and send nothing, or keep both, the new one under a numbered name.
enum class ExistingTarget { replace, skip, keepBoth };

namespace ExistingTargets {

// The name to write `name` under in `folder` of this computer; nothing when it is skipped.
std::optional<QString> resolveOnComputer(ExistingTarget policy, const QString& folder, const QString& name,
                                         bool isFolder);
// The same in `folder` of the phone. The phone is asked for the folder's listing only when there
// is a choice to make; a phone that may ignore case in names is not given one that differs only
// in case. A listing that fails fails the transfer.
QCoro::Task<std::optional<QString>> resolveOnPhone(WiFiTransport& transport, ExistingTarget policy, QString folder,
                                                   QString name, bool isFolder);
// What the row says of an item skipped, or kept beside the one there under `newName`.
QString skippedSummary(const QString& name);
QString keptBothSummary(const QString& newName);

} // namespace ExistingTargets
