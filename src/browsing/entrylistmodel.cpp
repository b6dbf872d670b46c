/*
 * Serves a pane's entries to the views as a flat list model, one row per entry, and keeps a set of
 * selected ids beside the rows. setEntries replaces the rows with a full reset, while setSelection
 * signals only the rows whose mark flips. The id helpers scan the rows in order, so the views can
 * map ids to rows and back. The selection is held apart from the rows and survives a new listing.
 */
#include "entrylistmodel.h"

#include "common/visibletext.h"

#include "common/bytecountformat.h"

#include <QSet>

#include <algorithm>
#include <utility>

int EntryListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has children, and any valid parent has none.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const
{
    // An index taken before a reset may point past the current rows; it gets an empty variant
    // instead of a read out of range.
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const TransferEntry& entry = m_entries[index.row()];
    switch (role) {
    case IdRole:
        return entry.id;
    case Qt::DisplayRole:
    case NameRole:
        // Shown, not acted on: a name from the phone cannot hide itself with control characters or
        // reverse its own reading. Operations go by the entry's id.
        return visibleText(entry.name);
    case IsDirectoryRole:
        return entry.isDirectory;
    case SizeRole:
        return entry.size;
    case FormattedSizeRole:
        return entry.formattedSize();
    case IconNameRole:
        return entry.iconName();
    case SelectedRole:
        // The mark is looked up by id on each read, so a row keeps it across listings that keep
        // its id.
        return m_selected.contains(entry.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> EntryListModel::roleNames() const
{
    // The names the views bind to, for example "entryId" for IdRole; a view asking for a name not
    // listed here gets nothing.
    return {{IdRole, "entryId"},
            {NameRole, "name"},
            {IsDirectoryRole, "isDirectory"},
            {SizeRole, "size"},
            {FormattedSizeRole, "formattedSize"},
            {IconNameRole, "iconName"},
            {SelectedRole, "selected"}};
}

void EntryListModel::setSelection(const QStringList& ids)
{
    QSet<QString> selected(ids.begin(), ids.end());
    // Duplicate ids in `ids` collapse into one, and an unchanged set sends no signal at all.
    if (selected == m_selected)
        return;
    // Only the rows whose mark changes are told: a click in a folder of thousands redraws two.
    const QSet<QString> before = std::exchange(m_selected, std::move(selected));
    // One pass over the rows, comparing membership before and after: going from {a} to {b} signals
    // exactly the rows of a and b. Ids in either set that have no row send nothing.
    for (qsizetype row = 0; row < m_entries.size(); ++row) {
        const QString& id = m_entries[row].id;
        if (before.contains(id) != m_selected.contains(id)) {
            const QModelIndex changed = index(int(row));
            emit dataChanged(changed, changed, {SelectedRole});
        }
    }
}

QString EntryListModel::selectionSize(const QStringList& selection) const
{
    const QSet<QString> wanted(selection.begin(), selection.end());
    qint64 total = 0;
    for (const TransferEntry& entry : m_entries) {
        if (wanted.contains(entry.id))
            total += std::max<qint64>(entry.size, 0);
    }
    // A total of zero, from no match or only empty entries, gives an empty string; 2000 bytes
    // gives "2 KB".
    return total < 1 ? QString() : formatByteCount(total);
}

int EntryListModel::indexOf(const QString& id) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id == id)
            return int(i);
    }
    return -1;
}

QString EntryListModel::idAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries[index].id : QString();
}

QStringList EntryListModel::idsBetween(const QString& fromId, const QString& toId) const
{
    // Each lookup is a linear scan, and the first row with the id wins; if either end is missing,
    // the result is empty.
    int from = indexOf(fromId);
    int to = indexOf(toId);
    if (from < 0 || to < 0)
        return {};
    // Either end may come first: from at row 5 and to at row 2 swap to give rows 2 to 5, four ids.
    if (from > to)
        std::swap(from, to);
    QStringList ids;
    for (int i = from; i <= to; ++i)
        ids << m_entries[i].id;
    return ids;
}

TransferEntry EntryListModel::entryWithId(const QString& id) const
{
    const int at = indexOf(id);
    // A missing id gives a default-constructed entry.
    return at < 0 ? TransferEntry() : m_entries[at];
}

QStringList EntryListModel::allIds() const
{
    QStringList ids;
    ids.reserve(m_entries.size());
    for (const TransferEntry& entry : m_entries)
        ids << entry.id;
    return ids;
}

void EntryListModel::setEntries(QList<TransferEntry> entries)
{
    // Measured before the move empties `entries`. The reset is sent every time so equal-sized
    // listings still redraw, but countChanged only when the size differs.
    const bool countChanges = entries.size() != m_entries.size();
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
    if (countChanges)
        emit countChanged();
}
