#pragma once

#include "transfers/remotefileoperations.h"
#include "transfers/transferentry.h"

#include <QCoroTask>
#include <QObject>

class PhoneBrowser;

// Changes to the phone's file cabin as the right pane makes them: each done by the remote
// operations, then the browser's folder listed afresh. Nothing is thrown: what failed is told
// through `failed`, one line per entry.
class PhoneEdits : public QObject
{
    Q_OBJECT

public:
    PhoneEdits(RemoteFileOperations& operations, PhoneBrowser& browser, QObject* parent = nullptr);

    // `name` as a new folder in the folder the browser shows.
    QCoro::Task<void> createFolder(QString name);
    // In the entry's own folder, whichever folder the browser shows by now.
    QCoro::Task<void> rename(TransferEntry entry, QString newName);
    QCoro::Task<void> remove(QList<TransferEntry> entries);
    // Copies (or moves) each entry into `directory`.
    QCoro::Task<void> place(QList<TransferEntry> entries, QString directory, bool move);

signals:
    // Entries shown a moment ago were renamed, removed or placed: a selection of them is stale.
    void entriesChanged();
    void failed(const QString& text);

private:
    // Lists the folder again, then tells what failed.
    QCoro::Task<void> finish(RemoteFileOperations::Outcome outcome, bool entriesTouched);

    RemoteFileOperations& m_operations;
    PhoneBrowser& m_browser;
};
