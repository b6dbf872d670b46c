/*
 * Keeps the part files an extraction left beside files they would replace. settle() renames each
 * one over its target or unlinks it, reaching each parent folder one name at a time without
 * following links. The list is emptied before any file is touched, so a later settle, including
 * the destructor's, skips files already handled. The destructor settles with an accept that takes
 * nothing, which removes every part file still held.
 */
#include "archive/tararchive.h"

#include <QFile>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The folder `parts` names below `rootFd`, opened one name at a time and never through a link;
// -1 (errno set) when that cannot be done.
int openBelow(int rootFd, const QStringList& parts)
{
    // Starts from a duplicate so the loop can close each handle it walks past without closing the
    // caller's rootFd. With no parts, the duplicate itself is returned.
    int current = ::dup(rootFd);
    for (const QString& part : parts) {
        if (current < 0)
            return -1;
        const int next =
            ::openat(current, QFile::encodeName(part).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // errno is saved across close() so the caller sees openat's error, not close's.
        const int error = errno;
        ::close(current);
        errno = error;
        current = next;
    }
    return current;
}

} // namespace

TarArchive::HeldFiles::HeldFiles(const QString& folder) : m_folder(folder)
{ }

TarArchive::HeldFiles::~HeldFiles()
{
    settle([](const QString&) { return false; }, nullptr);
}

void TarArchive::HeldFiles::add(const QString& path, const QByteArray& partName)
{
    m_held.append({path, partName});
}

QStringList TarArchive::HeldFiles::paths() const
{
    QStringList paths;
    for (const Held& held : m_held)
        paths << held.path;
    return paths;
}

void TarArchive::HeldFiles::settle(const std::function<bool(const QString&)>& accept, QStringList* failures)
{
    const QList<Held> held = std::exchange(m_held, {});
    if (held.isEmpty())
        return;
    // If the folder cannot be opened, root is -1 and no file is touched, so each accepted path
    // ends up in failures.
    const int root = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const Held& file : held) {
        QStringList parts = file.path.split(u'/');
        const QByteArray leaf = QFile::encodeName(parts.takeLast());
        const int parent = root < 0 ? -1 : openBelow(root, parts);
        // accept is asked for every held path, even one whose parent could not be opened.
        const bool place = accept(file.path);
        bool done = false;
        if (parent >= 0) {
            done = place ? ::renameat(parent, file.part.constData(), parent, leaf.constData()) == 0
                         : ::unlinkat(parent, file.part.constData(), 0) == 0;
            ::close(parent);
        }
        // Only a failed placement is reported; a part file that could not be removed is not.
        if (!done && place && failures)
            *failures << file.path;
    }
    if (root >= 0)
        ::close(root);
}
