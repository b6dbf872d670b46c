/*
 * Refuses a transfer before its bytes move when the receiving side lacks the needed bytes plus
 * margin. Free space that cannot be learned lets the transfer go on. On the computer the volume is
 * found through the nearest existing folder; on the phone the transport is asked, and the figure
 * goes to seen.
 */
#include "spacecheck.h"

#include "common/bytecountformat.h"
#include "common/texttemplate.h"
#include "transport/transporterror.h"
#include "transport/wifitransport.h"

#include <QStorageInfo>

#include <optional>

namespace SpaceCheck {

QFileInfo nearestExisting(const QString& path)
{
    QFileInfo info(path);
    // Climbs parents until one exists, stopping at the root or where a path has no higher parent.
    // Example: "/data/new/sub" with only "/data" present gives "/data".
    while (!info.exists() && !info.isRoot() && info.absolutePath() != info.absoluteFilePath())
        info = QFileInfo(info.absolutePath());
    return info;
}

void requireOnComputer(qint64 needed, const QString& itemName, const QString& targetFolder)
{
    // Nothing to receive needs no room.
    if (needed <= 0)
        return;
    // A pull's target folder may not have been made yet: its nearest existing folder tells.
    const QFileInfo existing = nearestExisting(targetFolder);
    // When the nearest existing item is a file, the folder holding it names the volume.
    const QStorageInfo volume(existing.isDir() ? existing.absoluteFilePath() : existing.absolutePath());
    if (!volume.isValid())
        return;
    const qint64 available = volume.bytesAvailable();
    // A negative figure means unknown and passes. Example: needed 10 MB, available 50 MB: 50 is
    // less than 10 plus 64 MiB, so it is refused, and since 50 ≥ 10 the message names the margin.
    if (available < 0 || available >= needed + margin)
        return;
    // When the margin decides, it is named: "needs 4 bytes, 5 MB left" reads as a contradiction.
    throw TransportError::operationFailed(
        available >= needed
            ? localizedFormat("PC 磁盘可用空间不足：「%@」需要 %@，另需保留 %@ 余量，磁盘仅剩 %@。请先清理磁盘后重试",
                              {itemName, formatByteCount(needed), formatByteCount(margin), formatByteCount(available)})
            : localizedFormat("PC 磁盘可用空间不足：「%@」需要 %@，磁盘仅剩 %@。请先清理磁盘后重试",
                              {itemName, formatByteCount(needed), formatByteCount(available)}));
}

QCoro::Task<void> requireOnPhone(WiFiTransport& transport, qint64 needed, QString itemName,
                                 std::function<void(qint64 free)> seen)
{
    if (needed <= 0)
        co_return;
    const std::optional<qint64> free = co_await transport.currentStorageFree();
    // Without a figure there is no check, and seen is not called.
    if (!free)
        co_return;
    // seen gets the figure before the decision, so it also gets it when the transfer is refused.
    if (seen)
        seen(*free);
    if (*free >= needed + margin)
        co_return;
    throw TransportError::operationFailed(
        *free >= needed ? localizedFormat(
            "手机可用空间不足：「%@」需要 %@，另需保留 %@ 余量，手机仅剩 %@。请先在手机端清理空间后重试",
            {itemName, formatByteCount(needed), formatByteCount(margin), formatByteCount(*free)})
                        : localizedFormat("手机可用空间不足：「%@」需要 %@，手机仅剩 %@。请先在手机端清理空间后重试",
                                          {itemName, formatByteCount(needed), formatByteCount(*free)}));
}

} // namespace SpaceCheck
