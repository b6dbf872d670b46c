#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// What a folder sync sends, finds the same and finds extra, worked out from the SHA-256 maps of
// both sides, and the line that tells the user how it went. Knows nothing of phones or windows.
namespace FolderSync {

enum class Direction { toPhone, toComputer };

// Relative path ("a/b.jpg", "/" between names, no leading "/") → 64-character lower-case digest.
using DigestMap = QMap<QString, QString>;

struct Comparison
{
    QStringList toSend;  // missing on the receiving side, or there with other bytes; in path order
    QStringList same;    // already the same bytes on both sides
    QStringList extras;  // only on the receiving side: reported, removed only when asked
};

Comparison compare(const DigestMap& sending, const DigestMap& receiving);

// The phone's map with this computer's paths. Some phones put the folder's own name before every
// path; that prefix is dropped only when no path matches a local one as it stands and every path
// carries it, so an ordinary folder (or an empty local side) is never misread.
DigestMap alignPhonePaths(const DigestMap& phone, const DigestMap& local, const QString& folderName);

// A path the phone gave that stays inside the folder: safe names (see RemotePath::isSafeName)
// joined by single "/".
bool isSafeRelativePath(const QString& path);

// "a、b、c": the first three of `paths`, as the results name examples.
QString examples(const QStringList& paths);

// How a sync ended, for its result line.
struct Outcome
{
    Direction direction = Direction::toPhone;
    qsizetype sent = 0;
    qint64 bytesSent = 0;
    qsizetype same = 0;
    qint64 bytesSaved = 0;     // the bytes of the files found the same: not sent again
    QStringList extras;        // on the receiving side only
    bool extrasRemoved = false;
    bool removalHeldBack = false;  // removal was asked for, but the check did not pass
};

// "已发送 2 个文件（3.1 MB），1998 个已相同，节省 1.07 GB；手机端多出 1 个（如 old.jpg），未删除"
QString summaryLine(const Outcome& outcome);

} // namespace FolderSync
