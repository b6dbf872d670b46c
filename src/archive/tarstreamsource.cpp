/*
 * Streams a local folder as an uncompressed ustar archive, piece by piece, without building the
 * archive in memory. plan walks the folder depth-first into a flat list of entries, with each
 * folder just before its contents and siblings in file-browser order. The constructor totals the
 * exact byte size the stream will have from that list. nextChunk then walks the list as a state
 * machine, emitting per entry a long-name record where needed, a header, the content and zero
 * padding, and finally the end marker. Files are checked against their planned size and
 * modification time, and an optional digest per file is gathered as content passes through.
 */
#include "archive/tararchive.h"

#include "common/filebrowserorder.h"

#include <QCollator>
#include <QFile>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The ustar name field; longer names are sent first in a '././@LongLink' record.
constexpr int nameFieldSize = 100;
constexpr qint64 block = TarArchive::blockSize;

// Rounds up to a whole block: with 512-byte blocks, 1000 becomes 1024 and 1024 stays 1024.
qint64 roundUpToBlock(qint64 n)
{
    return (n + block - 1) / block * block;
}

// Zero bytes needed after n bytes of data to finish its last block; 0 when n is already a
// multiple.
qint64 padAfter(qint64 n)
{
    return roundUpToBlock(n) - n;
}

// Whole seconds, the fraction cut toward zero.
qint64 wholeSeconds(const struct timespec& t)
{
    qint64 seconds = t.tv_sec;
    // A time 1.5 s before the epoch is tv_sec −2 with tv_nsec 500000000; moving one second toward
    // zero gives −1.
    if (seconds < 0 && t.tv_nsec > 0)
        ++seconds;
    return seconds;
}

// Octal digits and a NUL while the value fits, else base-256 with 0x80 in front.
void putNumber(char* field, int width, qint64 value)
{
    // width counts the terminating NUL, so the 12-byte size and time fields get 11 octal digits:
    // any value from 2^33 up (8 GiB as a size), and any negative value, takes the base-256 form.
    const int digits = width - 1;
    const bool fitsOctal = value >= 0 && value < (qint64(1) << (3 * digits));
    if (fitsOctal) {
        // Filled from the last digit back, three bits per digit: 1000 is 1750 in octal and is
        // written as "00000001750".
        for (int i = digits - 1; i >= 0; --i) {
            field[i] = char('0' + (value & 7));
            value >>= 3;
        }
        field[digits] = '\0';
        return;
    }
    // The low 8·(width−1) bits, big-endian; beyond 64 bits that is the sign extension.
    field[0] = char(0x80);
    for (int i = width - 1; i >= 1; --i) {
        field[i] = char(value & 0xff);
        value >>= 8; // arithmetic shift keeps extending the sign
    }
}

void putText(char* field, const char* text)
{
    // The text is copied without its NUL; the header starts zeroed, so the mode, owner and magic
    // fields still end in one.
    std::memcpy(field, text, std::strlen(text));
}

QByteArray headerBlock(const QByteArray& name, char type, bool isDir, qint64 size, qint64 mtime)
{
    // Every field not written below, such as link name and prefix, stays zero.
    QByteArray header(block, '\0');
    char* h = header.data();
    // Entry names arrive already cut by headerName; the min only keeps the copy inside the field.
    std::memcpy(h, name.constData(), std::min<qsizetype>(name.size(), nameFieldSize));
    // Fixed permissions and owner 0 rather than the file's own; only size, time and type come from
    // the entry.
    putText(h + 100, isDir ? "0000755" : "0000644");
    putText(h + 108, "0000000");
    putText(h + 116, "0000000");
    putNumber(h + 124, 12, size);
    putNumber(h + 136, 12, mtime);
    h[156] = type;
    putText(h + 257, "ustar");
    putText(h + 263, "00");

    // The checksum is the byte sum of the header with its own 8 bytes counted as spaces, so they
    // are filled with spaces first, then overwritten by 6 octal digits, a NUL and a space.
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (int i = 0; i < block; ++i)
        sum += static_cast<unsigned char>(h[i]);
    for (int i = 5; i >= 0; --i) {
        h[148 + i] = char('0' + (sum & 7));
        sum >>= 3;
    }
    h[154] = '\0';
    h[155] = ' ';
    return header;
}

// The longest prefix of at most 100 bytes that does not split a character (a grapheme, so an
// accent stays with its letter).
QByteArray headerName(const QString& name, const QByteArray& utf8)
{
    // Names that fit are used whole.
    if (utf8.size() <= nameFieldSize)
        return utf8;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    qsizetype previous = 0;
    qsizetype bytes = 0;
    qsizetype best = 0;
    // Boundaries are UTF-16 positions in name, so each grapheme is re-encoded to count its UTF-8
    // bytes, and best keeps the byte length at the last boundary that still fits. Example: 99
    // ASCII letters then "e" plus a combining accent reach 102 bytes at that boundary, so best
    // stays 99 and the accent is not cut from its letter.
    for (qsizetype pos = finder.toNextBoundary(); pos > 0; pos = finder.toNextBoundary()) {
        bytes += name.mid(previous, pos - previous).toUtf8().size();
        if (bytes > nameFieldSize)
            break;
        best = bytes;
        previous = pos;
    }
    // Relies on name and utf8 holding the same text, so the counted bytes line up with utf8.
    return utf8.left(best);
}

bool isLong(const QByteArray& utf8)
{
    // Exactly 100 bytes fills the field with no NUL, which ustar allows; only longer names need a
    // long-name record.
    return utf8.size() > nameFieldSize;
}

// A folder item read but not yet turned into an entry; key orders it, and status is valid only
// when statusKnown is set.
struct Child
{
    QByteArray nativeName;
    QCollatorSortKey key;
    bool statusKnown = false;
    struct stat status
    { };
};

// State shared by the whole recursive walk: out collects entries in order, and hiddenLeftOut
// counts dot-names skipped across all folders.
struct Walk
{
    const QCollator& collator;
    bool keepLeftovers;
    QList<TarArchive::TarStreamSource::Entry>& out;
    qsizetype nameStart = 0; // where names inside the folder start in a path
    qsizetype hiddenLeftOut = 0;
};

// Appends the items under dirPath, recursing into each folder right after appending it, so a
// folder's entries follow it and precede its later siblings. insideLeftover marks everything below
// a leftover folder as leftover too.
void collect(const QByteArray& dirPath, bool insideLeftover, Walk& walk)
{
    DIR* dir = ::opendir(dirPath.constData());
    if (!dir)
        return; // an unlistable folder contributes nothing
    // All children are gathered and the folder closed before any recursion, so only one listing
    // handle is open at a time whatever the depth.
    std::vector<Child> children;
    while (const dirent* d = ::readdir(dir)) {
        if (d->d_name[0] == '.') {
            // Hidden, and with it ".DS_Store"; "." and ".." are no items at all.
            const QByteArrayView name(d->d_name);
            if (name != "." && name != "..")
                ++walk.hiddenLeftOut;
            continue;
        }
        const QByteArray nativeName(d->d_name);
        // In skip mode leftovers are neither listed nor descended into; in keep mode they are
        // listed and flagged below.
        if (!walk.keepLeftovers && TarArchive::TarStreamSource::isMacLeftover(nativeName))
            continue;
        Child child{nativeName, walk.collator.sortKey(QFile::decodeName(nativeName))};
        // Looked up relative to the open folder: a folder of many small files spends its
        // planning time in these calls, and a whole path costs a lookup per component.
        child.statusKnown = ::fstatat(::dirfd(dir), d->d_name, &child.status, AT_SYMLINK_NOFOLLOW) == 0;
        children.push_back(std::move(child));
    }
    ::closedir(dir);

    // Names the collator ranks equal fall back to byte order, so the order, and with it the
    // archive, is the same on every run.
    std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
        const int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : a.nativeName < b.nativeName;
    });

    for (const Child& child : children) {
        TarArchive::TarStreamSource::Entry entry;
        // Avoids a double slash when dirPath is "/".
        entry.path = dirPath.endsWith('/') ? dirPath + child.nativeName : dirPath + '/' + child.nativeName;
        entry.nameStart = walk.nameStart;
        entry.macLeftover = insideLeftover || TarArchive::TarStreamSource::isMacLeftover(child.nativeName);
        if (!child.statusKnown) {
            // Unreadable metadata: an empty file of time 0.
            entry.hasContent = true;
            walk.out.append(entry);
            continue;
        }
        const struct stat& st = child.status;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            continue; // links, sockets, devices, pipes
        entry.mtime = wholeSeconds(st.st_mtim);
        if (S_ISDIR(st.st_mode)) {
            entry.isDir = true;
            walk.out.append(entry);
            collect(entry.path, entry.macLeftover, walk);
        } else {
            entry.hasContent = true;
            entry.size = st.st_size;
            walk.out.append(entry);
        }
    }
}

// Takes errno from the last failed call; callers must leave errno untouched until here.
[[noreturn]] void throwErrno(const QByteArray& path)
{
    throw std::system_error(errno, std::generic_category(), path.toStdString());
}

} // namespace

// The root folder is the first entry, followed by collect's depth-first walk. A root that cannot
// be stat'ed keeps the Entry's default mtime, and one that cannot be listed yields only the root
// entry.
QList<TarArchive::TarStreamSource::Entry> TarArchive::TarStreamSource::plan(const QString& folder, Leftovers leftovers,
                                                                            qsizetype* hiddenLeftOut)
{
    Entry root;
    root.path = QFile::encodeName(folder);
    // Trailing slashes are dropped except for "/" itself: "/tmp/a//" becomes "/tmp/a".
    while (root.path.size() > 1 && root.path.endsWith('/'))
        root.path.chop(1);
    root.isDir = true;
    struct stat st;
    // ::stat follows a symlink, so a root given as a link to a folder gets that folder's time.
    if (::stat(root.path.constData(), &st) == 0)
        root.mtime = wholeSeconds(st.st_mtim);
    root.nameStart = root.path.size();
    QList<Entry> entries{root};
    const QCollator collator = fileBrowserCollator();
    Walk walk{collator, leftovers == Leftovers::keep, entries};
    // Where child names begin: "/home/a" gives 8, just past the slash, while "/" gives 1.
    walk.nameStart = root.path.endsWith('/') ? root.path.size() : root.path.size() + 1;
    collect(root.path, false, walk);
    if (hiddenLeftOut)
        *hiddenLeftOut = walk.hiddenLeftOut;
    return entries;
}

TarArchive::TarStreamSource::TarStreamSource(const QString& folder) : TarStreamSource(plan(folder))
{ }

TarArchive::TarStreamSource::TarStreamSource(const QList<Entry>& planned)
{
    // Starts from the two zero blocks of the end marker and adds per kept entry exactly what
    // nextChunk emits: a header; for names over 100 bytes another header plus the name and its NUL
    // padded to a block; and the content padded to a block. With 512-byte blocks, a 1000-byte file
    // with a 120-byte name costs 512 + 512 + 512 + 1024 = 2560.
    m_totalSize = 2 * block;
    bool anyLeftover = false;
    for (const Entry& entry : planned) {
        if (entry.macLeftover) {
            anyLeftover = true;
            continue;
        }
        const qint64 nameBytes = entry.name().toUtf8().size();
        m_totalSize += block;
        if (nameBytes > nameFieldSize)
            m_totalSize += block + roundUpToBlock(nameBytes + 1);
        if (entry.hasContent)
            m_totalSize += roundUpToBlock(entry.size);
        // These totals size keepDigests' reservation; folders get no digest.
        if (!entry.isDir) {
            ++m_fileCount;
            m_fileNameBytes += nameBytes;
        }
    }
    // A million planned items take a few hundred megabytes: shared with the plan unless some
    // have to be left out.
    if (!anyLeftover) {
        m_entries = planned;
        return;
    }
    // Leftovers are dropped here just as the size total skipped them, so the two agree.
    m_entries.reserve(planned.size());
    for (const Entry& entry : planned) {
        if (!entry.macLeftover)
            m_entries.append(entry);
    }
}

void TarArchive::TarStreamSource::keepDigests()
{
    // Must be set before streaming: beginDigest checks it at each header, so content already sent
    // is not digested.
    m_keepDigests = true;
    m_digests.reserve(m_fileCount, m_fileNameBytes);
}

DigestTree TarArchive::TarStreamSource::takeDigests()
{
    // Leaves an empty tree behind; a later reset reserves again as long as digests are kept.
    DigestTree taken = std::move(m_digests);
    m_digests = DigestTree();
    return taken;
}

TarArchive::TarStreamSource::~TarStreamSource()
{
    closeFile();
    closeFolder();
}

void TarArchive::TarStreamSource::closeFile()
{
    if (m_fd >= 0) {
        ::close(m_fd); // a read-only handle: nothing to lose on a close error
        m_fd = -1;
    }
}

// Returns a descriptor, or -1 with errno set by the failing open; if the folder itself cannot be
// opened, the whole path is tried instead.
int TarArchive::TarStreamSource::openContent(const QByteArray& path)
{
    // Files come folder by folder, so the folder stays open and each file is opened relative to
    // it: one lookup instead of one per component of the whole path. Never blocking: a pipe put
    // in a file's place after planning fails the read instead of stalling the stream.
    const qsizetype slash = path.lastIndexOf('/');
    // A bare name has no folder part and is opened as given.
    if (slash < 0)
        return ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // For "/x" the slash is at 0, so the folder is "/".
    const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
    // The cached folder handle is reused only while consecutive files share a folder; switching
    // back to a folder opens it again.
    if (m_folderFd < 0 || folder != m_folderPath) {
        closeFolder();
        m_folderFd = ::open(folder.constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
        if (m_folderFd < 0)
            return ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        m_folderPath = folder;
    }
    // O_NOFOLLOW refuses a symlink put at the file's name after planning.
    return ::openat(m_folderFd, path.constData() + slash + 1, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

void TarArchive::TarStreamSource::closeFolder()
{
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
        m_folderFd = -1;
    }
    m_folderPath.clear();
}

void TarArchive::TarStreamSource::advance()
{
    ++m_index;
    // The next entry starts again at its header.
    m_phase = Phase::header;
}

void TarArchive::TarStreamSource::reset()
{
    // Rewinds so the same plan can be streamed again from the start, dropping open handles, a
    // half-sent long name and the digests gathered so far.
    closeFile();
    closeFolder();
    m_index = 0;
    m_phase = Phase::header;
    m_longData.clear();
    m_digests = DigestTree();
    if (m_keepDigests)
        m_digests.reserve(m_fileCount, m_fileNameBytes);
}

void TarArchive::TarStreamSource::beginDigest()
{
    if (!m_keepDigests)
        return;
    // One digest stream is made once and restarted for every file.
    if (!m_digest)
        m_digest = std::make_unique<FileDigest::Stream>();
    m_digest->restart();
}

void TarArchive::TarStreamSource::endDigest(const QString& name)
{
    if (!m_keepDigests)
        return;
    // Needs m_digest, which beginDigest always creates while digests are kept; a finishDigest
    // without a value adds nothing for name.
    if (const std::optional<DigestTree::Digest> digest = m_digest->finishDigest())
        m_digests.add(name, *digest);
}

void TarArchive::TarStreamSource::appendChunks(QByteArray& into, qint64 size)
{
    // The last chunk is appended whole, so into can end longer than size; it ends shorter only
    // when the stream is done.
    while (into.size() < size) {
        const QByteArray more = nextChunk();
        if (more.isEmpty())
            return;
        into += more;
    }
}

QByteArray TarArchive::TarStreamSource::nextChunk()
{
    // Returns the next piece of the archive; every phase that returns sends a non-empty piece, so
    // an empty array means the end marker has already gone out. Phases that emit nothing continue
    // the loop. Throws std::system_error when a file cannot be opened or read, and
    // LocalFileChangedError when it differs from the plan.
    for (;;) {
        switch (m_phase) {
        case Phase::header: {
            if (m_index >= m_entries.size()) {
                m_phase = Phase::end;
                continue;
            }
            const QByteArray utf8 = m_entries.at(m_index).name().toUtf8();
            if (!isLong(utf8)) {
                m_phase = Phase::mainHeader;
                continue;
            }
            // A long name goes out as a GNU 'L' record: a header named "././@LongLink" whose
            // content is the full name plus a NUL.
            m_longData = utf8 + '\0';
            m_longOffset = 0;
            m_phase = Phase::longData;
            return headerBlock("././@LongLink", 'L', false, m_longData.size(), 0);
        }
        case Phase::mainHeader: {
            const Entry& entry = m_entries.at(m_index);
            const QByteArray utf8 = entry.name().toUtf8();
            // Folders are type '5'; everything else is '0' with its planned size. The name is cut
            // at a grapheme boundary when a long-name record already carries it in full.
            QByteArray header = headerBlock(headerName(entry.name(), utf8), entry.isDir ? '5' : '0', entry.isDir,
                                            entry.hasContent ? entry.size : 0, entry.mtime);
            // Files of size 0 get a digest of no bytes at once and are never opened.
            if (entry.hasContent)
                beginDigest();
            if (entry.hasContent && entry.size > 0) {
                m_fd = openContent(entry.path);
                if (m_fd < 0)
                    throwErrno(entry.path);
                // The header promised the planned size: a file that is no longer that size cannot
                // be sent as it is now.
                struct stat st
                { };
                // Checked on the open descriptor, so this check and the reads that follow concern
                // the same file.
                if (::fstat(m_fd, &st) != 0 || st.st_size != entry.size) {
                    closeFile();
                    throw LocalFileChangedError(QFile::decodeName(entry.path));
                }
                // Kept to detect any write during the reads.
                m_openedMtime = st.st_mtim;
                // Only larger files get the sequential read-ahead hint; its result is ignored.
                if (entry.size > pieceSize)
                    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
                m_remaining = entry.size;
                m_phase = Phase::content;
            } else {
                if (entry.hasContent)
                    endDigest(entry.name());
                advance();
            }
            return header;
        }
        case Phase::longData: {
            // The long name goes out in pieces of at most pieceSize, then its padding as a
            // separate chunk.
            const qint64 left = m_longData.size() - m_longOffset;
            if (left > pieceSize) {
                const QByteArray piece = m_longData.mid(m_longOffset, pieceSize);
                m_longOffset += pieceSize;
                return piece;
            }
            const QByteArray piece = m_longData.mid(m_longOffset);
            // Name plus NUL padded to a block, as the constructor counted.
            m_padCount = padAfter(m_longData.size());
            m_longData.clear();
            m_phase = m_padCount > 0 ? Phase::longPad : Phase::mainHeader;
            return piece;
        }
        case Phase::longPad:
            m_phase = Phase::mainHeader;
            return QByteArray(m_padCount, '\0');
        case Phase::content: {
            const Entry& entry = m_entries.at(m_index);
            // Never asks for more than the planned remainder, so a file that grew is not read past
            // its planned size; the fstat below then reports the growth.
            QByteArray piece(std::min(m_remaining, pieceSize), Qt::Uninitialized);
            ssize_t got;
            do {
                got = ::read(m_fd, piece.data(), piece.size());
            } while (got < 0 && errno == EINTR);
            if (got < 0) {
                // close in closeFile can overwrite errno, so the read's errno is saved and
                // restored for the exception.
                const int error = errno;
                closeFile();
                errno = error;
                throwErrno(entry.path);
            }
            // End of file before the planned size means the file shrank.
            if (got == 0) {
                closeFile();
                throw LocalFileChangedError(QFile::decodeName(entry.path));
            }
            piece.truncate(got);
            m_remaining -= got;
            // Written to while it is read: what goes out would be neither the old content nor the
            // new. Asked after every piece, so the archive stops as soon as it happens.
            struct stat st
            { };
            // Size and nanosecond mtime are compared with the values seen at open.
            if (::fstat(m_fd, &st) != 0 || st.st_size != entry.size || st.st_mtim.tv_sec != m_openedMtime.tv_sec
                || st.st_mtim.tv_nsec != m_openedMtime.tv_nsec) {
                closeFile();
                throw LocalFileChangedError(QFile::decodeName(entry.path));
            }
            // Only content that passed the check is digested.
            if (m_digest)
                m_digest->add(piece);
            if (m_remaining == 0) {
                endDigest(entry.name());
                closeFile();
                m_padCount = padAfter(entry.size);
                if (m_padCount > 0)
                    m_phase = Phase::pad;
                else
                    advance();
            }
            return piece;
        }
        case Phase::pad:
            advance();
            return QByteArray(m_padCount, '\0');
        // Two zero blocks end the archive; every call after that returns an empty array.
        case Phase::end:
            m_phase = Phase::done;
            return QByteArray(2 * block, '\0');
        case Phase::done:
            return QByteArray();
        }
    }
}
