#pragma once

#include "common/digesttree.h"

#include <QString>
#include <QStringList>

// What a folder sync sends, finds the same and finds extra, worked out from the SHA-256 maps of
// both sides, and the line that tells the user how it went. Knows nothing of phones or windows.
namespace FolderSync {

enum class Direction { toPhone, toComputer };

// Relative path ("a/b.jpg", "/" between names, no leading "/") → SHA-256.
using DigestMap = DigestTree;

struct Comparison
{
    QStringList toSend; // missing on the receiving side, or there with other bytes; in path order
    qsizetype same = 0; // how many are already the same bytes on both sides: counted, not listed,
                        // for they are most of a library of a million photos
    QStringList extras; // only on the receiving side: reported, removed only when asked
};

Comparison compare(const DigestMap& sending, const DigestMap& receiving);

// Every folder that holds one of `paths` ("a", "a/b" for "a/b/c.jpg"), parents before children.
QStringList foldersHolding(const QStringList& paths);

// "a、b、c": the first three of `paths`, as the results name examples.
QString examples(const QStringList& paths);

// How a sync ended, for its result line.
struct Outcome
{
    Direction direction = Direction::toPhone;
    qsizetype sent = 0;
    qint64 bytesSent = 0;
    qsizetype same = 0;
    qint64 bytesSaved = 0; // the bytes of the files found the same: not sent again
    QStringList extras;    // on the receiving side only
    bool extrasRemoved = false;
    bool removalHeldBack = false; // removal was asked for, but the check did not pass
};

// "已发送 2 个文件（3.1 MB），1998 个已相同，节省 1.07 GB；手机端多出 1 个（如 old.jpg），未删除"
QString summaryLine(const Outcome& outcome);

} // namespace FolderSync
