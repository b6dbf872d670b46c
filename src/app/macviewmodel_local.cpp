// The left pane: the computer browser's folder, with the selection starting afresh in each one.
#include "macviewmodel.h"

#include "common/localpath.h"

// The views hand over file:// URLs, the CLI and tests plain paths; both become one clean absolute
// path so that "the same folder" compares equal however it was spelled.
QString MacViewModel::normalizedPath(const QString& pathOrUrl)
{
    return normalizedLocalPath(pathOrUrl);
}

void MacViewModel::sortLocalEntries(QList<TransferEntry>& entries)
{
    ComputerBrowser::sortEntries(entries);
}

void MacViewModel::openSecurityScopedDirectory(const QString& path)
{
    m_computer.openChosen(path);
}

void MacViewModel::openLocalDirectory(const QString& path)
{
    m_computer.open(path);
}

void MacViewModel::reloadLocalDirectory()
{
    m_computer.reload();
}

QCoro::Task<void> MacViewModel::reloadLocalDirectoryInBackground()
{
    return m_computer.reloadInBackground();
}

void MacViewModel::enterLocalDirectory(const QString& path)
{
    const std::optional<QString> before = m_computer.folder();
    m_computer.enter(path);
    if (m_computer.folder() != before)
        setSelectedLocal({});
}

void MacViewModel::goLocalBack()
{
    if (m_computer.history().isEmpty())
        return;
    m_computer.back();
    setSelectedLocal({});
}

void MacViewModel::navigateLocalTo(const QString& path)
{
    m_computer.goTo(path);
    setSelectedLocal({});
}

void MacViewModel::goLocalRoot()
{
    m_computer.goHome();
    setSelectedLocal({});
}
