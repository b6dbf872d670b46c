/*
 * Picks the name an incoming item is written under, on this computer or on the phone. Replace
 * keeps the name as it is. Skip gives nothing when the name is taken. KeepBoth takes a numbered
 * name from FreeName that is not taken. On the computer each name is looked up on disk; on the
 * phone, one listing of the folder is compared case-folded. It also makes the row texts for
 * skipped and kept items.
 */
#include "existingtarget.h"

#include "common/freename.h"
#include "common/texttemplate.h"
#include "transport/wifitransport.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// A dangling link still holds its name.
bool takenOnComputer(const QDir& folder, const QString& name)
{
    const QFileInfo info(folder.filePath(name));
    // exists() follows links, so a link to nothing reads as absent; isSymLink still counts it as
    // taken.
    return info.exists() || info.isSymLink();
}

} // namespace

std::optional<QString> ExistingTargets::resolveOnComputer(ExistingTarget policy, const QString& folder,
                                                          const QString& name, bool isFolder)
{
    const QDir dir(folder);
    // Replace never looks at the disk, and a name that is free is kept under any policy.
    if (policy == ExistingTarget::replace || !takenOnComputer(dir, name))
        return name;
    if (policy == ExistingTarget::skip)
        return std::nullopt;
    return FreeName::numbered(name, isFolder,
                              [&](const QString& candidate) { return takenOnComputer(dir, candidate); });
}

QCoro::Task<std::optional<QString>> ExistingTargets::resolveOnPhone(WiFiTransport& transport, ExistingTarget policy,
                                                                    QString folder, QString name, bool isFolder)
{
    if (policy == ExistingTarget::replace)
        co_return name;
    // Without the listing nothing is sent: what might be replaced is not known.
    QSet<QString> taken;
    auto listing = transport.listDirectory(folder);
    for (const RemoteEntry& entry : co_await listing)
        taken.insert(entry.name.toCaseFolded());
    // Both sides are case-folded, so Photo.JPG on the phone blocks photo.jpg, and each numbered
    // candidate is checked the same way.
    const auto isTaken = [&](const QString& candidate) { return taken.contains(candidate.toCaseFolded()); };
    if (!isTaken(name))
        co_return name;
    if (policy == ExistingTarget::skip)
        co_return std::nullopt;
    co_return FreeName::numbered(name, isFolder, isTaken);
}

QString ExistingTargets::skippedSummary(const QString& name)
{
    return localizedFormat("已跳过：「%@」已存在", {name});
}

QString ExistingTargets::keptBothSummary(const QString& newName)
{
    return localizedFormat("已保留两者，新的一份名为「%@」", {newName});
}
