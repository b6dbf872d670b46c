/*
 * Backs a pane that browses folders on this computer: it lists one folder at a time, remembers it
 * across runs in QSettings and keeps a back history. listFolder reads a folder, sortEntries puts
 * folders first in file-browser order, and apply hands the result or the failure to m_items. This
 * happens either at once in reload or on the thread pool in reloadInBackground;
 * m_listingGeneration makes a listing started earlier lose to any listing started later.
 * Navigation methods set m_folder, adjust m_history and list again.
 */
#include "computerbrowser.h"

#include "common/updateproperty.h"
#include "common/filebrowserorder.h"
#include "common/localpath.h"
#include "common/offthread.h"
#include "common/systemreason.h"
#include "common/texttemplate.h"

#include <QCollator>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

const QString bookmarkKey = QStringLiteral("qvx.localDirectoryBookmark");

struct Listing
{
    // Can be partial when failure is set; apply then shows no entries at all.
    QList<TransferEntry> entries;
    std::optional<QString> failure;
};

// The folder's direct children, hidden names left out. Unlike QDir, this reports a folder that
// cannot be read instead of showing it empty.
Listing listFolder(const QString& folder)
{
    namespace fs = std::filesystem;
    Listing listing;
    std::error_code error;
    fs::directory_iterator it(fs::path(QFile::encodeName(folder).toStdString()), error);
    // A failed open or step ends the loop with error set; entries read before a failing step stay
    // in the listing.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const QString name = QFile::decodeName(it->path().filename().c_str());
        if (name.startsWith(QLatin1Char('.')))
            continue;
        // QFileInfo follows symlinks, so a link to a folder lists as a folder and a link to a file
        // shows its target's size.
        const QFileInfo info(folder + QLatin1Char('/') + name);
        TransferEntry entry;
        entry.id = info.filePath();
        entry.name = name;
        entry.isDirectory = info.isDir();
        entry.size = entry.isDirectory ? 0 : info.size();
        entry.source = TransferEntry::Source::local;
        entry.url = entry.id;
        listing.entries << entry;
    }
    if (error)
        listing.failure = localizedFormat("%@（%@）", {folder, systemReason(error.value())});
    return listing;
}

} // namespace

// Folders come before files, and within each group names go by collation key. stable_sort keeps
// names the collator ranks equal in their listing order, and entries are moved into the new order
// rather than copied.
void ComputerBrowser::sortEntries(QList<TransferEntry>& entries)
{
    // One collation key per name, made once: comparing names pair by pair through the collator
    // redoes that work in every comparison, which a folder of thousands of entries feels.
    const QCollator collator = fileBrowserCollator();
    struct Keyed
    {
        QCollatorSortKey key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        keyed.push_back({collator.sortKey(entries[i].name), i});
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        const bool aFolder = entries[a.index].isDirectory;
        const bool bFolder = entries[b.index].isDirectory;
        if (aFolder != bFolder)
            return aFolder;
        return a.key.compare(b.key) < 0;
    });
    QList<TransferEntry> sorted;
    sorted.reserve(entries.size());
    for (const Keyed& k : keyed)
        sorted << std::move(entries[k.index]);
    entries = std::move(sorted);
}

ComputerBrowser::ComputerBrowser(QObject* parent) : QObject(parent)
{ }

void ComputerBrowser::setFolder(const std::optional<QString>& folder)
{
    updateProperty(this, m_folder, folder, &ComputerBrowser::folderChanged);
}

void ComputerBrowser::setError(const QString& text)
{
    updateProperty(this, m_error, text, &ComputerBrowser::errorChanged);
}

void ComputerBrowser::openChosen(const QString& path)
{
    // Linux has no scoped access to start or stop; only the bookkeeping of which folder holds it.
    const QString folder = normalizedLocalPath(path);
    m_chosenFolder = folder;
    open(folder);
}

void ComputerBrowser::open(const QString& path)
{
    const QString folder = normalizedLocalPath(path);
    setError({});
    // A missing path or a file leaves the folder, history and bookmark unchanged and only sets the
    // error.
    if (!QFileInfo(folder).isDir()) {
        setError(localizedFormat("目录不存在：%@", {folder}));
        return;
    }
    setFolder(folder);
    // Saved before listing, so a folder that exists but cannot be read is still remembered.
    QSettings().setValue(bookmarkKey, folder);
    reload();
}

bool ComputerBrowser::restore()
{
    const QString remembered = QSettings().value(bookmarkKey).toString();
    if (remembered.isEmpty())
        return false;
    const QString folder = normalizedLocalPath(remembered);
    m_chosenFolder = folder;
    open(folder);
    // True only when the remembered folder opened and listed without error.
    return m_folder == folder && m_error.isEmpty();
}

void ComputerBrowser::close()
{
    m_chosenFolder.reset();
    setFolder(std::nullopt);
    m_items.setEntries({});
    setError({});
}

void ComputerBrowser::reload()
{
    if (!m_folder)
        return;
    ++m_listingGeneration; // a background listing still under way is out of date now
    // Lists on the calling thread; the folder stays set when listing fails, with the error shown
    // instead of items.
    Listing listing = listFolder(*m_folder);
    if (!listing.failure)
        sortEntries(listing.entries);
    apply(std::move(listing.entries), listing.failure);
}

QCoro::Task<void> ComputerBrowser::reloadInBackground()
{
    if (!m_folder)
        co_return;
    // Listing and sorting a large folder takes long enough to be felt: on the thread pool. The
    // answer is dropped if the pane has been listed again or has moved meanwhile.
    const QPointer<ComputerBrowser> alive(this);
    const QString folder = *m_folder;
    const quint64 generation = ++m_listingGeneration;
    // Runs on another thread, so it captures the folder by value and touches no member.
    auto listing = startOffThread([folder] {
        Listing listed = listFolder(folder);
        if (!listed.failure)
            sortEntries(listed.entries);
        return listed;
    });
    Listing listed = resultOf(co_await listing);
    // The result is stale if the object is gone, a newer listing has begun, or the folder has
    // changed.
    if (!alive || generation != m_listingGeneration || m_folder != folder)
        co_return;
    apply(std::move(listed.entries), listed.failure);
}

void ComputerBrowser::apply(QList<TransferEntry> entries, const std::optional<QString>& failure)
{
    if (failure) {
        m_items.setEntries({});
        setError(localizedFormat("读取目录失败：%@", {*failure}));
        return;
    }
    setError({});
    m_items.setEntries(std::move(entries));
}

void ComputerBrowser::enter(const QString& path)
{
    if (!m_folder)
        return;
    const QString folder = normalizedLocalPath(path);
    if (folder == *m_folder)
        return;
    // Only a real move pushes the current folder; entering the folder already shown does nothing.
    m_history << *m_folder;
    setFolder(folder);
    reload();
}

void ComputerBrowser::back()
{
    if (m_history.isEmpty())
        return;
    setFolder(m_history.takeLast());
    reload();
}

void ComputerBrowser::goTo(const QString& path)
{
    const QString folder = normalizedLocalPath(path);
    // A target found in the history trims it to what came before that target: history A, B, C and
    // goTo(B) leaves A. Any other target clears the history.
    const qsizetype index = m_history.indexOf(folder);
    if (index >= 0)
        m_history.resize(index);
    else
        m_history.clear();
    setFolder(folder);
    reload();
}

void ComputerBrowser::goHome()
{
    m_history.clear();
    // Like goTo, setting the folder here does not save the bookmark; only open does.
    setFolder(normalizedLocalPath(QDir::homePath()));
    reload();
}
