#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A download on its way to its target: written to a hidden file beside the target (named by
// partFileName()), put over the target in one step by place(), and removed if it never gets
// there. A failed or cut-off download must not cost the user the file they had. Plain POSIX
// writes, so the cause of a failed write is known (Qt reports a short write as "Unknown error").
class PartFile
{
public:
    // Creates the folders up to the target and the hidden file; throws when it cannot.
    //
    // With `confinedTo` (a folder the target lies below), the folders between are opened, and made
    // where missing, one name at a time without following links: a symbolic link there, or at the
    // target's own name, fails with LocalDiskError naming it, and nothing is written through it.
    // The folders it made are added to `made`.
    explicit PartFile(const QString& targetPath, const QString& confinedTo = {}, QStringList* made = nullptr);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    QString path() const { return m_path; }
    QString target() const { return m_target; }
    // Appends all of `bytes`; throws the cause at the first write that fails.
    void append(const QByteArray& bytes);
    // Closes the file and renames it over the target.
    void place();
    // Closes the file and gives it up where it is, neither placed nor removed: its name beside the
    // target, for whoever puts it in place later (see TarArchive::HeldFiles).
    QByteArray release();

    // Opens the folder `parts` names below `root` (made where missing, the names made added to
    // `made` as paths below `root`), never through a link: the handle, or LocalDiskError naming the
    // link or telling why it could not be made.
    static int openConfinedFolder(const QString& root, const QStringList& parts, QStringList* made);

    // Writes all of `bytes` to `fd`, throwing the cause, in words naming `fileName`, on failure.
    static void writeAll(int fd, const QByteArray& bytes, const QString& fileName);
    // The user's text for a failed write with the given errno.
    static QString writeFailureText(int error, const QString& fileName);
    // The user's text for a symbolic link on the way to where a file was to be written.
    static QString linkInTheWayText(const QString& linkPath);

private:
    void close();

    QString m_target;
    QString m_path;
    QByteArray m_partName;
    QByteArray m_leaf;
    int m_dirFd = -1; // the target's folder, when confined
    int m_fd = -1;
    bool m_placed = false;
};
