/*
 * Runs each phone edit through RemoteFileOperations, then lists the browser's folder again through
 * finish and reports failures through `failed`. createFolder and rename stop at a failure without
 * relisting, while remove and place always relist, since part of a batch may have succeeded. Each
 * coroutine checks a QPointer after its await because the object may be destroyed while the
 * operation runs.
 */
#include "phoneedits.h"

#include "browsing/phonebrowser.h"

#include <QPointer>

PhoneEdits::PhoneEdits(RemoteFileOperations& operations, PhoneBrowser& browser, QObject* parent)
    : QObject(parent)
    , m_operations(operations)
    , m_browser(browser)
{ }

QCoro::Task<void> PhoneEdits::createFolder(QString name)
{
    const QPointer<PhoneEdits> alive(this);
    // The path is read once, at the start, so the folder is made where the browser stood when
    // asked.
    auto creating = m_operations.createFolder(m_browser.path(), std::move(name));
    RemoteFileOperations::Outcome outcome = co_await creating;
    if (!alive)
        co_return;
    // A folder that was not made changes nothing: the listing stays as it is.
    if (!outcome.succeeded()) {
        emit failed(outcome.text());
        co_return;
    }
    // False: no entry shown before was touched, so a selection stays valid.
    co_await finish(std::move(outcome), false);
}

QCoro::Task<void> PhoneEdits::rename(TransferEntry entry, QString newName)
{
    const QPointer<PhoneEdits> alive(this);
    auto renaming = m_operations.rename(std::move(entry), std::move(newName));
    RemoteFileOperations::Outcome outcome = co_await renaming;
    if (!alive)
        co_return;
    if (!outcome.succeeded()) {
        emit failed(outcome.text());
        co_return;
    }
    co_await finish(std::move(outcome), true);
}

QCoro::Task<void> PhoneEdits::remove(QList<TransferEntry> entries)
{
    const QPointer<PhoneEdits> alive(this);
    auto removing = m_operations.remove(std::move(entries));
    RemoteFileOperations::Outcome outcome = co_await removing;
    // Relisted even on failure: a batch may have removed some entries before another failed.
    if (alive)
        co_await finish(std::move(outcome), true);
}

QCoro::Task<void> PhoneEdits::place(QList<TransferEntry> entries, QString directory, bool move)
{
    const QPointer<PhoneEdits> alive(this);
    auto placing = m_operations.place(std::move(entries), std::move(directory), move);
    RemoteFileOperations::Outcome outcome = co_await placing;
    if (alive)
        co_await finish(std::move(outcome), true);
}

QCoro::Task<void> PhoneEdits::finish(RemoteFileOperations::Outcome outcome, bool entriesTouched)
{
    // After a batch the pane shows the folder afresh, then one line per entry that failed.
    const QPointer<PhoneEdits> alive(this);
    // Sent before the reload starts, so listeners drop the stale selection before new rows arrive.
    if (entriesTouched)
        emit entriesChanged();
    co_await m_browser.reload();
    // Checked again because the reload's await may outlive this object.
    if (alive && !outcome.succeeded())
        emit failed(outcome.text());
}
