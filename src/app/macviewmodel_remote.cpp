// The right pane: the phone browser's folder, with the selection starting afresh in each one.
#include "macviewmodel.h"

std::optional<TransferEntry> MacViewModel::remoteEntryWithId(const QString& id) const
{
    for (const TransferEntry& entry : m_phoneBrowser.items()->entries()) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

QCoro::Task<void> MacViewModel::showNewPhone()
{
    setSelectedRemote({});
    return m_phoneBrowser.goRoot();
}

QCoro::Task<void> MacViewModel::loadRemoteDirectory(QString path)
{
    return m_phoneBrowser.load(std::move(path));
}

QCoro::Task<void> MacViewModel::enterRemoteDirectory(TransferEntry entry)
{
    if (entry.isDirectory)
        setSelectedRemote({});
    return m_phoneBrowser.enter(std::move(entry));
}

QCoro::Task<void> MacViewModel::goRemoteBack()
{
    if (!m_phoneBrowser.history().isEmpty())
        setSelectedRemote({});
    return m_phoneBrowser.back();
}

QCoro::Task<void> MacViewModel::goRemoteTo(QString path)
{
    setSelectedRemote({});
    return m_phoneBrowser.goTo(std::move(path));
}

QCoro::Task<void> MacViewModel::goRemoteRoot()
{
    setSelectedRemote({});
    return m_phoneBrowser.goRoot();
}

QCoro::Task<void> MacViewModel::reloadRemote()
{
    return m_phoneBrowser.reload();
}

// The view entry points hand the listing to the view; loadRemoteDirectory keeps every failure
// to itself, so the task never ends in an exception.
QCoro::QmlTask MacViewModel::openRemoteEntry(const QString& entryId)
{
    if (const std::optional<TransferEntry> entry = remoteEntryWithId(entryId))
        return enterRemoteDirectory(*entry);
    return nothingStarted();
}

QCoro::QmlTask MacViewModel::browseRemotePath(const QString& path)
{
    return goRemoteTo(path);
}

QCoro::QmlTask MacViewModel::browseRemoteBack()
{
    return goRemoteBack();
}

QCoro::QmlTask MacViewModel::browseRemoteRoot()
{
    return goRemoteRoot();
}

QCoro::QmlTask MacViewModel::browseRemoteReload()
{
    return reloadRemote();
}
