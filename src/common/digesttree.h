#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// Relative path ("a/b.jpg") → SHA-256, for folders of up to millions of files: every path in one
// UTF-8 buffer, every digest as its 32 bytes (about 80 bytes a file, where a map of strings takes
// several hundred). Read in path order (byte order of the UTF-8 paths).
//
// Built by add() in any order; the first read sorts it, and a later add() of a path replaces the
// earlier one. Not to be read from two threads before that first read.
class DigestTree
{
public:
    using Digest = std::array<quint8, 32>;

    // One file of the tree, valid until the tree changes.
    class Entry
    {
    public:
        QByteArrayView pathUtf8() const;
        QString path() const { return QString::fromUtf8(pathUtf8()); }
        // False for a digest the phone wrote wrongly (not 64 hex digits): it equals no other.
        bool isValid() const;
        const Digest& digest() const;
        QString hex() const;
        // Both valid and the same bytes.
        bool sameAs(const Entry& other) const;

    private:
        friend class DigestTree;
        Entry(const DigestTree* tree, qsizetype index) : m_tree(tree), m_index(index) { }
        const DigestTree* m_tree;
        qsizetype m_index;
    };

    class const_iterator
    {
    public:
        Entry operator*() const { return Entry(m_tree, m_index); }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const const_iterator& other) const = default;

    private:
        friend class DigestTree;
        const_iterator(const DigestTree* tree, qsizetype index) : m_tree(tree), m_index(index) { }
        const DigestTree* m_tree;
        qsizetype m_index;
    };

    void add(QByteArrayView utf8Path, const Digest& digest);
    void add(const QString& path, const Digest& digest) { add(QByteArrayView(path.toUtf8()), digest); }
    // `hex`: 64 hexadecimal digits in either case; anything else is kept as a digest that matches none.
    void add(QByteArrayView utf8Path, QByteArrayView hex);
    void add(const QString& path, const QString& hex);
    void reserve(qsizetype files, qsizetype pathBytes);

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    const_iterator begin() const;
    const_iterator end() const;

    std::optional<Entry> find(QByteArrayView utf8Path) const;
    std::optional<Entry> find(const QString& path) const { return find(QByteArrayView(path.toUtf8())); }
    bool contains(const QString& path) const { return find(path).has_value(); }
    // The digest as text, for a path the tree holds.
    std::optional<QString> hexOf(const QString& path) const;

    // The files `keep` accepts (asked with each UTF-8 path).
    DigestTree filtered(const std::function<bool(QByteArrayView utf8Path)>& keep) const;

    static std::optional<Digest> digestFromHex(QByteArrayView hex);
    static QString hexOf(const Digest& digest);

    // For small trees (tests, a few files): path → digest text.
    static DigestTree fromMap(const QMap<QString, QString>& map);
    QMap<QString, QString> toMap() const;

    friend bool operator==(const DigestTree& a, const DigestTree& b);

private:
    struct Slot
    {
        quint32 offset = 0;
        quint32 length = 0;
        Digest digest{};
        bool valid = false;
    };

    void sort() const;
    QByteArrayView pathOf(const Slot& slot) const;

    QByteArray m_paths;
    mutable std::vector<Slot> m_slots;
    mutable bool m_sorted = true;
};
