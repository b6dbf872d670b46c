#pragma once

#include "browsing/entrylistmodel.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <optional>

// Browsing this computer's folders, as the left pane shows them: the open folder (remembered for
// the next start), its listing in file-browser order without hidden names, the folders to go back
// to, and why a folder could not be listed. Paths may be given as file:// URLs.
class ComputerBrowser : public QObject
{
    Q_OBJECT

public:
    explicit ComputerBrowser(QObject* parent = nullptr);

    const std::optional<QString>& folder() const { return m_folder; }
    EntryListModel* items() { return &m_items; }
    const EntryListModel* items() const { return &m_items; }
    QString error() const { return m_error; }
    const QStringList& history() const { return m_history; }
    // The folder the user chose in a folder dialog (the last one), for the bookkeeping of access.
    const std::optional<QString>& chosenFolder() const { return m_chosenFolder; }

    // Opens `path` and remembers it for the next start; an error when it is not a folder.
    void open(const QString& path);
    // The same for a folder the user chose in a folder dialog.
    void openChosen(const QString& path);
    // Reopens the folder opened last time; false (and nothing open) when that fails.
    bool restore();
    void close();
    void reload();
    // The same listing made on the thread pool, for refreshes the user did not ask for.
    QCoro::Task<void> reloadInBackground();
    // Navigation, each listing the folder it reaches; `enter` keeps the way back, `goTo` cuts
    // the history at the folder reached.
    void enter(const QString& path);
    void back();
    void goTo(const QString& path);
    void goHome();

    // Folders first, then file-browser order (numeric, case-insensitive); stable.
    static void sortEntries(QList<TransferEntry>& entries);

signals:
    void folderChanged();
    void errorChanged();

private:
    void setFolder(const std::optional<QString>& folder);
    void setError(const QString& text);
    void apply(QList<TransferEntry> entries, const std::optional<QString>& failure);

    std::optional<QString> m_folder;
    EntryListModel m_items;
    QString m_error;
    QStringList m_history;
    std::optional<QString> m_chosenFolder;
    quint64 m_listingGeneration = 0;
};
