/*
 * Holds TarError's texts and extractTar(), which reads an archive file in pieces of pieceSize
 * bytes and feeds them to a TarExtractor. Each error kind maps to one template. The constructor
 * fills the raw template with the path for what(), while description() passes it through
 * localized() first, so the two texts can differ in language. extractTar() stops reading once the
 * extractor has seen the closing zero blocks; at end of file it calls finish(), which throws
 * truncated.
 */
#include "archive/tararchive.h"

#include "common/languagemanager.h"
#include "common/texttemplate.h"

#include <QFile>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const unsafePathTemplate = "归档内含非法路径：%@";
const char* const truncatedText = "归档不完整";
const char* const localLinkTemplate = "本机「%@」是符号链接，不会经由它写入，已停止";

// truncated carries no path and uses the fixed text, which is also returned for any value the
// switch does not handle.
const char* templateOf(TarArchive::TarError::Kind kind)
{
    switch (kind) {
    case TarArchive::TarError::Kind::unsafePath:
        return unsafePathTemplate;
    case TarArchive::TarError::Kind::localLink:
        return localLinkTemplate;
    case TarArchive::TarError::Kind::truncated:
        break;
    }
    return truncatedText;
}

} // namespace

TarArchive::TarError::TarError(Kind kind, QString path) : m_kind(kind), m_path(std::move(path))
{
    // what() carries the untranslated text; description() is what users see.
    m_what = fillTemplate(QString::fromUtf8(templateOf(m_kind)), {m_path}).toStdString();
}

TarArchive::TarError TarArchive::TarError::unsafePath(const QString& name)
{
    return TarError(Kind::unsafePath, name);
}

TarArchive::TarError TarArchive::TarError::truncated()
{
    return TarError(Kind::truncated, QString());
}

TarArchive::TarError TarArchive::TarError::localLink(const QString& localPath)
{
    return TarError(Kind::localLink, localPath);
}

QString TarArchive::TarError::description() const
{
    return fillTemplate(localized(templateOf(m_kind)), {m_path});
}

const char* TarArchive::TarError::what() const noexcept
{
    return m_what.c_str();
}

void TarArchive::extractTar(const QString& archive, const QString& folder)
{
    const int fd = ::open(QFile::encodeName(archive).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), archive.toStdString());
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // Closes the descriptor on every exit, including exceptions thrown by read errors, write() or
    // finish().
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    TarExtractor extractor(folder);
    // Allocated once and left uninitialized, since read() fills it and only the `got` bytes are
    // passed on.
    QByteArray buffer(pieceSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            // An interrupted read is retried rather than treated as a failure.
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), archive.toStdString());
        }
        if (got == 0)
            break;
        extractor.write(QByteArrayView(buffer.constData(), got));
        // Whatever follows the end blocks (tar pads to whole records) need not be read.
        if (extractor.isComplete())
            return;
    }
    // Reached only at end of file without the closing blocks, so finish() throws truncated here.
    extractor.finish();
}
