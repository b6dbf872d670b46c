/*
 * Turns paths as typed into the cabin's absolute form and finds entries by listing their parent
 * folder. listFolder catches transport failures, prints them and returns nullopt. findEntry builds
 * on it and prints its own reasons, so callers only branch on an empty optional.
 */
#include "remotelookup.h"

#include "clioutput.h"

#include "common/texttemplate.h"
#include "common/zorvaneerror.h"
#include "transport/wifitransport.h"

#include <QDir>

namespace RemoteLookup {

QString cabinPath(const QString& typed)
{
    // Prefixing "/" makes relative input absolute, and cleanPath collapses doubled slashes, a
    // trailing slash, "." and "..". Examples: "DCIM/" gives "/DCIM" and "" gives "/".
    return QDir::cleanPath(QLatin1Char('/') + typed);
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A slash at index 0, as in "/a", or no slash at all, gives "/", so a top-level item's parent
    // is the root.
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path)
{
    // With no slash, lastIndexOf returns -1, so the whole path is the name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QCoro::Task<std::optional<QList<TransferEntry>>> listFolder(WiFiTransport& transport, QString folder)
{
    QList<TransferEntry> entries;
    try {
        const QList<RemoteEntry> listed = co_await transport.listDirectory(folder);
        for (const RemoteEntry& remote : listed)
            entries << TransferEntry::ofPhone(remote);
    } catch (const std::exception& error) {
        printError(errorDescription(error));
        co_return std::nullopt;
    }
    co_return entries;
}

QCoro::Task<std::optional<TransferEntry>> findEntry(WiFiTransport& transport, QString path)
{
    if (path == QLatin1String("/")) {
        printError(localizedFormat("%@：不能对文件舱根目录操作", {path}));
        co_return std::nullopt;
    }
    const QString folder = parentOf(path);
    auto listing = listFolder(transport, folder);
    const std::optional<QList<TransferEntry>> entries = co_await listing;
    if (!entries)
        co_return std::nullopt;
    const QString name = nameOf(path);
    // Names are compared exactly, letter case included, and the first match wins.
    for (const TransferEntry& entry : *entries) {
        if (entry.name == name)
            co_return entry;
    }
    printError(localizedFormat("%@：文件舱里没有这一项", {path}));
    co_return std::nullopt;
}

} // namespace RemoteLookup
