/*
 * Builds pane entries from phone listings and derives their display text. The icon symbol is
 * chosen by folder or file extension, and the size column uses binary steps.
 */
#include "transferentry.h"

#include "transport/remoteentry.h"

#include <QSet>

TransferEntry TransferEntry::ofPhone(const RemoteEntry& remote)
{
    TransferEntry entry;
    entry.id = remote.id;
    entry.name = remote.name;
    entry.isDirectory = remote.isDirectory;
    entry.size = remote.size;
    entry.source = Source::device;
    return entry;
}

QString TransferEntry::iconName() const
{
    if (isDirectory)
        return QStringLiteral("folder.fill");
    // When the name has no dot, or ends in one, the extension is empty and matches no set, so the
    // icon falls through to "doc.fill". Only the text after the last dot counts and it is
    // lowercased, so "a.tar.GZ" gives "gz" and "archivebox.fill".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    static const QSet<QString> photos{"jpg", "jpeg", "png", "gif", "heic", "webp", "tiff", "bmp"};
    static const QSet<QString> films{"mp4", "mov", "m4v", "avi", "mkv", "webm", "flv", "wmv", "3gp", "mts", "m2ts"};
    static const QSet<QString> archives{"zip", "rar", "7z", "tar", "gz"};
    static const QSet<QString> music{"mp3", "wav", "flac", "aac", "m4a"};
    if (photos.contains(extension))
        return QStringLiteral("photo.fill");
    if (films.contains(extension))
        return QStringLiteral("film.fill");
    if (archives.contains(extension))
        return QStringLiteral("archivebox.fill");
    if (extension == QLatin1String("pdf"))
        return QStringLiteral("doc.richtext.fill");
    if (music.contains(extension))
        return QStringLiteral("music.note");
    return QStringLiteral("doc.fill");
}

QString TransferEntry::formattedSize() const
{
    if (isDirectory)
        return QStringLiteral("—");
    // Each step divides by its own power of 1024. For example, 1536 gives "1.5 KB", 1572864 gives
    // "1.5 MB", and sizes from 2^30 upward take two decimals in GB.
    if (size < 1024)
        return QString::number(size) + QStringLiteral(" B");
    if (size < 1024 * 1024)
        return QString::asprintf("%.1f KB", double(size) / 1024.0);
    if (size >= qint64(1) << 30)
        return QString::asprintf("%.2f GB", double(size) / double(qint64(1) << 30));
    return QString::asprintf("%.1f MB", double(size) / double(1 << 20));
}
