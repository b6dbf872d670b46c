/*
 * Keeps the phone pane's path, listing and back history, and lists folders through the Wi-Fi
 * transport as coroutines. The navigation methods change m_history and m_path first, then await
 * load, which turns remote entries into rows or records why listing failed. Because the path is
 * set before the listing returns, the pane shows the new path while the rows still belong to the
 * previous folder.
 */
#include "phonebrowser.h"

#include "common/updateproperty.h"
#include "common/zorvaneerror.h"
#include "transport/remoteentry.h"
#include "transport/remotepath.h"
#include "transport/wifitransport.h"

#include <QPointer>

PhoneBrowser::PhoneBrowser(WiFiTransport& transport, QObject* parent) : QObject(parent), m_transport(transport)
{ }

void PhoneBrowser::setPath(const QString& path)
{
    updateProperty(this, m_path, path, &PhoneBrowser::pathChanged);
}

void PhoneBrowser::setError(const QString& text)
{
    updateProperty(this, m_error, text, &PhoneBrowser::errorChanged);
}

QCoro::Task<void> PhoneBrowser::load(QString path)
{
    // Rows carry their full remote paths, so acting on one always reaches the entry it shows.
    const QPointer<PhoneBrowser> alive(this);
    QList<TransferEntry> entries;
    std::optional<QString> failure;
    try {
        const QList<RemoteEntry> listed = co_await m_transport.listDirectory(path);
        for (const RemoteEntry& remote : listed)
            entries << TransferEntry::ofPhone(remote);
    } catch (const std::exception& error) {
        // Any exception from the transport becomes error text instead of escaping the coroutine.
        failure = errorDescription(error);
    }
    if (!alive)
        co_return;
    // A failure leaves no rows and sets the message; success sets the rows and clears the error
    // through the empty fallback.
    m_items.setEntries(failure ? QList<TransferEntry>() : std::move(entries));
    setError(failure.value_or(QString()));
}

QCoro::Task<void> PhoneBrowser::enter(TransferEntry entry)
{
    if (!entry.isDirectory)
        co_return;
    // The folder being left is pushed so that back() returns to it; a non-folder entry changes
    // nothing.
    m_history << m_path;
    setPath(RemotePath::trimmed(entry.id));
    co_await reload();
}

QCoro::Task<void> PhoneBrowser::back()
{
    if (m_history.isEmpty())
        co_return;
    setPath(m_history.takeLast());
    co_await reload();
}

QCoro::Task<void> PhoneBrowser::goTo(QString path)
{
    // Cuts the history before the folder reached: with [/, /a, /a/b] and "/a", index 1 leaves [/].
    // A path not in the history clears it.
    const qsizetype index = m_history.indexOf(path);
    if (index >= 0)
        m_history.resize(index);
    else
        m_history.clear();
    setPath(path);
    co_await load(path);
}

QCoro::Task<void> PhoneBrowser::goRoot()
{
    m_history.clear();
    setPath(QStringLiteral("/"));
    co_await reload();
}

QCoro::Task<void> PhoneBrowser::reload()
{
    // A named local: g++ 12 mishandles temporaries built inside a co_await expression.
    const QString path = m_path;
    co_await load(path);
}

void PhoneBrowser::clear()
{
    // Rows and error are cleared before the path returns to the root.
    m_items.setEntries({});
    setError({});
    m_history.clear();
    setPath(QStringLiteral("/"));
}
