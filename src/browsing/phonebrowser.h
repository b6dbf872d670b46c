#pragma once

#include "browsing/entrylistmodel.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

class WiFiTransport;

// Browsing the phone's file cabin, as the right pane shows it: the current folder, its listing
// in the phone's order, the folders to go back to, and why the folder could not be listed. No
// member throws: a listing's failure lands in `error`. The navigation members start the listing
// and return it already running; callers may await it or drop it.
class PhoneBrowser : public QObject
{
    Q_OBJECT

public:
    explicit PhoneBrowser(WiFiTransport& transport, QObject* parent = nullptr);

    QString path() const { return m_path; }
    EntryListModel* items() { return &m_items; }
    const EntryListModel* items() const { return &m_items; }
    QString error() const { return m_error; }
    const QStringList& history() const { return m_history; }
    // What the pane has to say instead of a listing (a connection that was lost).
    void setError(const QString& text);

    // Listings are not cancelled: when two overlap, the one that finishes last decides the rows.
    QCoro::Task<void> load(QString path);
    QCoro::Task<void> enter(TransferEntry entry);
    QCoro::Task<void> goTo(QString path);
    QCoro::Task<void> back();
    // The root, with no way back (a phone just connected).
    QCoro::Task<void> goRoot();
    QCoro::Task<void> reload();
    // Nothing listed, at the root: no phone is connected.
    void clear();

signals:
    void pathChanged();
    void errorChanged();

private:
    void setPath(const QString& path);

    WiFiTransport& m_transport;
    QString m_path = QStringLiteral("/");
    EntryListModel m_items;
    QString m_error;
    QStringList m_history;
};
