#pragma once

#include "common/zorvaneerror.h"
#include "transfers/transferentry.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <optional>

class WiFiTransport;

// Changes to the phone's file cabin: a new folder, a rename, deleting, copying and moving. A
// batch goes entry by entry, so that one refused entry does not stop the rest. Nothing is thrown:
// the outcome says what failed and why.
class RemoteFileOperations : public QObject
{
    Q_OBJECT

public:
    struct Outcome
    {
        // One line per failure; for a batch, "<name>：<reason>".
        QStringList failures;
        // The kind of the first failure.
        ErrorKind kind = ErrorKind::other;

        bool succeeded() const { return failures.isEmpty(); }
        QString text() const { return failures.join(QLatin1Char('\n')); }
    };

    explicit RemoteFileOperations(WiFiTransport& transport, QObject* parent = nullptr);

    // The reason a typed name (trimmed) cannot be used, or nothing when it can. "." and ".." would
    // name the folder itself or its parent rather than a new entry.
    static std::optional<QString> nameProblem(const QString& name);

    // `name` (trimmed) as a new folder in `directory`.
    QCoro::Task<Outcome> createFolder(QString directory, QString name);
    // In the entry's own folder: a rename never moves.
    QCoro::Task<Outcome> rename(TransferEntry entry, QString newName);
    QCoro::Task<Outcome> remove(QList<TransferEntry> entries);
    // Copies (or moves) each entry into `directory`; an entry moved to where it is stays.
    QCoro::Task<Outcome> place(QList<TransferEntry> entries, QString directory, bool move);

private:
    WiFiTransport& m_transport;
};
