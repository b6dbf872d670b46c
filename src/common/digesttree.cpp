/*
 * Stores path-to-digest pairs compactly: paths are appended to one byte buffer, and slots hold an
 * offset, a length, the digest and a validity flag. add appends and clears m_sorted when order
 * breaks; every read (size, begin, end, find) first calls sort, which orders slots by path bytes
 * and keeps only the last slot of each path. Entries and iterators hold the tree and an index, so
 * any later add or sort invalidates them. Hex conversion, filtering, map conversion and equality
 * all go through these sorted reads.
 */
#include "digesttree.h"

#include "common/hexdigit.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

QByteArrayView DigestTree::Entry::pathUtf8() const
{
    // Resolved through the tree on each call, so it follows the slot at this index at the moment
    // of the call.
    return m_tree->pathOf(m_tree->m_slots[size_t(m_index)]);
}

bool DigestTree::Entry::isValid() const
{
    return m_tree->m_slots[size_t(m_index)].valid;
}

const DigestTree::Digest& DigestTree::Entry::digest() const
{
    return m_tree->m_slots[size_t(m_index)].digest;
}

QString DigestTree::Entry::hex() const
{
    return isValid() ? DigestTree::hexOf(digest()) : QString();
}

bool DigestTree::Entry::sameAs(const Entry& other) const
{
    // An invalid digest equals nothing, not even the same entry.
    return isValid() && other.isValid() && digest() == other.digest();
}

void DigestTree::add(QByteArrayView utf8Path, const Digest& digest)
{
    // Offsets and lengths are 32-bit: past 4 GiB of paths no real folder goes.
    if (qint64(m_paths.size()) + utf8Path.size() > qint64(std::numeric_limits<quint32>::max()))
        throw std::length_error("digest tree paths past 4 GiB");
    Slot slot;
    slot.offset = quint32(m_paths.size());
    slot.length = quint32(utf8Path.size());
    slot.digest = digest;
    slot.valid = true;
    m_paths.append(utf8Path);
    // Only a path not greater than the last one clears the flag: "a" then "b" stays sorted, but
    // "b" then "a", or "a" twice, leaves the work to sort.
    if (m_sorted && !m_slots.empty() && pathOf(m_slots.back()) >= utf8Path)
        m_sorted = false;
    m_slots.push_back(slot);
}

void DigestTree::add(QByteArrayView utf8Path, QByteArrayView hex)
{
    if (const std::optional<Digest> digest = digestFromHex(hex)) {
        add(utf8Path, *digest);
        return;
    }
    // A malformed digest still records the path, with zero bytes marked invalid, so the path is
    // found but matches no digest.
    add(utf8Path, Digest{});
    m_slots.back().valid = false;
}

void DigestTree::add(const QString& path, const QString& hex)
{
    add(QByteArrayView(path.toUtf8()), QByteArrayView(hex.toLatin1()));
}

void DigestTree::reserve(qsizetype files, qsizetype pathBytes)
{
    m_slots.reserve(size_t(files));
    m_paths.reserve(pathBytes);
}

QByteArrayView DigestTree::pathOf(const Slot& slot) const
{
    // Dropped duplicates' bytes stay in the buffer; slots point only at their own ranges.
    return QByteArrayView(m_paths.constData() + slot.offset, slot.length);
}

void DigestTree::sort() const
{
    if (m_sorted)
        return;
    // Stable, so that of several slots for one path the last added is last of its run.
    std::stable_sort(m_slots.begin(), m_slots.end(),
                     [this](const Slot& a, const Slot& b) { return pathOf(a) < pathOf(b); });
    // In place: a second array of a million slots is what this layout exists to avoid.
    size_t kept = 0;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        // Keeps the last of each run: "x" added with d1 and then d2 sorts to [x:d1, x:d2]; d1 is
        // skipped because its neighbour has the same path, and d2 is kept.
        if (i + 1 < m_slots.size() && pathOf(m_slots[i]) == pathOf(m_slots[i + 1]))
            continue;
        m_slots[kept++] = m_slots[i];
    }
    m_slots.resize(kept);
    // Set only after the duplicates are gone, so the binary search in find sees unique, ordered
    // paths.
    m_sorted = true;
}

qsizetype DigestTree::size() const
{
    sort();
    return qsizetype(m_slots.size());
}

DigestTree::const_iterator DigestTree::begin() const
{
    sort();
    return const_iterator(this, 0);
}

DigestTree::const_iterator DigestTree::end() const
{
    sort();
    return const_iterator(this, qsizetype(m_slots.size()));
}

std::optional<DigestTree::Entry> DigestTree::find(QByteArrayView utf8Path) const
{
    sort();
    // lower_bound needs the sorted, duplicate-free slots that sort() has just ensured.
    const auto it = std::lower_bound(m_slots.begin(), m_slots.end(), utf8Path,
                                     [this](const Slot& slot, QByteArrayView path) { return pathOf(slot) < path; });
    if (it == m_slots.end() || pathOf(*it) != utf8Path)
        return std::nullopt;
    return Entry(this, qsizetype(it - m_slots.begin()));
}

std::optional<QString> DigestTree::hexOf(const QString& path) const
{
    const std::optional<Entry> entry = find(path);
    if (!entry)
        return std::nullopt;
    return entry->hex();
}

DigestTree DigestTree::filtered(const std::function<bool(QByteArrayView)>& keep) const
{
    DigestTree kept;
    // Slot count is known from the source; path bytes are left to grow as added.
    kept.reserve(size(), 0);
    for (const Entry entry : *this) {
        if (!keep(entry.pathUtf8()))
            continue;
        kept.add(entry.pathUtf8(), entry.digest());
        // The Digest overload of add always marks the slot valid, so the source's flag is copied
        // back afterwards.
        kept.m_slots.back().valid = entry.isValid();
    }
    return kept;
}

std::optional<DigestTree::Digest> DigestTree::digestFromHex(QByteArrayView hex)
{
    // Exactly 64 characters; hexDigitValue is taken to be negative for anything outside 0-9, a-f
    // and A-F.
    if (hex.size() != 64)
        return std::nullopt;
    Digest digest{};
    for (qsizetype i = 0; i < 32; ++i) {
        const int high = hexDigitValue(hex[2 * i]);
        const int low = hexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Two digits per byte, high first: "ff" becomes 255.
        digest[size_t(i)] = quint8(high * 16 + low);
    }
    return digest;
}

QString DigestTree::hexOf(const Digest& digest)
{
    // QByteArray::toHex writes lowercase, so text read in uppercase comes back lowercase.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex());
}

DigestTree DigestTree::fromMap(const QMap<QString, QString>& map)
{
    DigestTree tree;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        tree.add(it.key(), it.value());
    return tree;
}

QMap<QString, QString> DigestTree::toMap() const
{
    QMap<QString, QString> map;
    for (const Entry entry : *this)
        map.insert(entry.path(), entry.isValid() ? entry.hex() : QStringLiteral("<invalid>"));
    return map;
}

bool operator==(const DigestTree& a, const DigestTree& b)
{
    // size() sorts both trees first, so the walk below compares them path by path. Two invalid
    // entries at the same path count as equal whatever their bytes.
    if (a.size() != b.size())
        return false;
    auto other = b.begin();
    for (const DigestTree::Entry entry : a) {
        const DigestTree::Entry theirs = *other;
        if (entry.pathUtf8() != theirs.pathUtf8() || entry.isValid() != theirs.isValid()
            || (entry.isValid() && entry.digest() != theirs.digest()))
            return false;
        ++other;
    }
    return true;
}
