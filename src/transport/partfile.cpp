/*
 * Writes a download to a separately named part file beside its target with plain POSIX calls. It
 * then renames that file over the target, or the destructor removes it. When a confining root is
 * given, every folder below that root is opened by descriptor with O_NOFOLLOW. The part file is
 * then created, renamed and removed relative to the target folder's descriptor, so no lookup below
 * the root passes through a symbolic link. release() instead leaves the file where it is for a
 * later step.
 */
#include "partfile.h"

#include "transporterror.h"
#include "common/zorvaneerror.h"

#include "common/partname.h"
#include "common/systemreason.h"
#include "common/texttemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Examines the entry itself rather than what it points to; a failed fstatat counts as no link.
bool isLinkAt(int dirFd, const QByteArray& name)
{
    struct stat st
    { };
    return ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

int PartFile::openConfinedFolder(const QString& root, const QStringList& parts, QStringList* made)
{
    // The folder chosen is the user's, and may itself be reached through a link; nothing below it is.
    std::error_code madeError;
    // An existing root is not an error for create_directories, so a download into a present folder
    // goes on.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(root).toStdString()), madeError);
    if (madeError)
        throw LocalDiskError(localFileFailureText("无法创建文件夹", root, madeError.value()));
    int current = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (current < 0)
        throw LocalDiskError(localizedFormat("无法打开文件夹：%@（%@）", {root, systemReason(errno)}));
    QString walked;
    for (const QString& part : parts) {
        walked = walked.isEmpty() ? part : walked + QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(part);
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        // O_NOFOLLOW makes a link at this name fail to open instead of being entered.
        int next = ::openat(current, name.constData(), flags);
        // Only a missing name is created; if mkdirat loses a race with EEXIST, the code falls
        // through to opening what the other process made.
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(current, name.constData(), 0755) == 0) {
                if (made)
                    *made << walked;
            } else if (errno != EEXIST) {
                const int error = errno;
                ::close(current);
                throw LocalDiskError(
                    localizedFormat("无法创建文件夹：%@（%@）", {QDir(root).filePath(walked), systemReason(error)}));
            }
            next = ::openat(current, name.constData(), flags);
        }
        if (next < 0) {
            // errno is saved before fstatat and close can overwrite it. A link at the name is
            // reported as a link whatever errno said; otherwise ENOTDIR means a file already holds
            // that name.
            const int error = errno;
            const bool link = isLinkAt(current, name);
            ::close(current);
            const QString path = QDir(root).filePath(walked);
            if (link)
                throw LocalDiskError(linkInTheWayText(path));
            throw LocalDiskError(error == ENOTDIR
                                     ? localizedFormat("无法创建文件夹：%@（该位置已有同名文件）", {path})
                                     : localizedFormat("无法打开文件夹：%@（%@）", {path, systemReason(error)}));
        }
        ::close(current);
        // Each parent descriptor is closed once its child is open, so only the returned one stays
        // open, and the caller owns it.
        current = next;
    }
    return current;
}

PartFile::PartFile(const QString& targetPath, const QString& confinedTo, QStringList* made) : m_target(targetPath)
{
    const QFileInfo target(targetPath);
    m_leaf = QFile::encodeName(target.fileName());
    if (!confinedTo.isEmpty()) {
        const QString relative = QDir(confinedTo).relativeFilePath(target.absolutePath());
        // A target directly in confinedTo gives ".", which means there are no folders to walk.
        const QStringList parts = relative == QLatin1String(".") ? QStringList() : relative.split(QLatin1Char('/'));
        m_dirFd = openConfinedFolder(confinedTo, parts, made);
        // A link at the file's own name would be replaced, not written through; it is refused as
        // the archive route refuses it.
        if (isLinkAt(m_dirFd, m_leaf)) {
            ::close(m_dirFd);
            m_dirFd = -1;
            throw LocalDiskError(linkInTheWayText(targetPath));
        }
    } else {
        // Without confinement the folders are made by path, following any links on the way.
        QDir().mkpath(target.absolutePath());
    }
    // A short name of its own rather than one built from the target's: the longest name the
    // file system allows must still be downloadable.
    for (int attempt = 0; attempt < 3 && m_fd < 0; ++attempt) {
        // At most three names are tried: EEXIST (the name is taken) tries again, and any other
        // error stops at once.
        m_partName = partFileName();
        m_path = target.absolutePath() + u'/' + QFile::decodeName(m_partName);
        // O_EXCL together with O_NOFOLLOW never opens an existing file or link, so nothing already
        // there is written into.
        constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
        m_fd = m_dirFd >= 0 ? ::openat(m_dirFd, m_partName.constData(), flags, 0666)
                            : ::open(QFile::encodeName(m_path).constData(), flags, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    // The folder descriptor is closed here because a constructor that throws runs no destructor.
    if (m_fd < 0) {
        const int error = errno;
        if (m_dirFd >= 0)
            ::close(m_dirFd);
        throw TransportError::operationFailed(localFileFailureText("创建本地文件失败", targetPath, error));
    }
}

PartFile::~PartFile()
{
    close();
    // A part file that was neither placed nor released is removed, through the folder's descriptor
    // when confined.
    if (!m_placed && !m_partName.isEmpty()) {
        if (m_dirFd >= 0)
            ::unlinkat(m_dirFd, m_partName.constData(), 0);
        else
            ::unlink(QFile::encodeName(m_path).constData());
    }
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

void PartFile::append(const QByteArray& bytes)
{
    writeAll(m_fd, bytes, m_target);
}

void PartFile::place()
{
    close();
    // rename() replaces an existing file in one step; QFile::rename would refuse to.
    const int result =
        m_dirFd >= 0 ? ::renameat(m_dirFd, m_partName.constData(), m_dirFd, m_leaf.constData())
                     : std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(m_target).constData());
    // On failure m_placed stays false, so the destructor removes the part file and the target is
    // left as it was.
    if (result != 0)
        throw PlatformError(localizedFormat("无法把下载的文件放到 %@（%@）", {m_target, systemReason(errno)}));
    m_placed = true;
}

QByteArray PartFile::release()
{
    close();
    m_placed = true; // no longer ours to remove
    return m_partName;
}

void PartFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting to -1 makes a second close(), from place() and then the destructor, close nothing.
    m_fd = -1;
}

void PartFile::writeAll(int fd, const QByteArray& bytes, const QString& fileName)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A short write is followed by another, which then says why the rest did not fit.
        const ssize_t written = ::write(fd, data, size_t(left));
        // A write interrupted by a signal before writing anything is retried.
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno, so it is reported as EIO.
        if (written <= 0)
            throw PlatformError(writeFailureText(written < 0 ? errno : EIO, fileName));
        data += written;
        left -= written;
    }
}

QString PartFile::writeFailureText(int error, const QString& fileName)
{
    // A full disk and an exceeded quota share one text.
    if (error == ENOSPC || error == EDQUOT)
        return localizedFormat("磁盘空间不足，无法写入 %@", {fileName});
    return localizedFormat("写入本地文件失败：%@（%@）", {fileName, systemReason(error)});
}

QString PartFile::linkInTheWayText(const QString& linkPath)
{
    return localizedFormat("本机「%@」是符号链接，不会经由它写入，已停止", {linkPath});
}
