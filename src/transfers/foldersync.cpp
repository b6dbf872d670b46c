/*
 * Compares two digest maps in a single merge pass, works out the folders that hold a set of paths,
 * and turns a finished sync's Outcome into its localized result line. compare and foldersHolding
 * feed what a sync sends; examples and summaryLine only format what it reports.
 */
#include "foldersync.h"

#include "common/bytecountformat.h"
#include "common/languagemanager.h"
#include "common/texttemplate.h"

#include <QSet>

#include <algorithm>

namespace FolderSync {

// Relies on both maps iterating in the same order of their UTF-8 paths, since pathUtf8 is what is
// compared. Example: sending {a, c}, receiving {b, c}: a meets b, which is not below it and not
// equal, so a is to send; c first passes b into extras, then matches c, which counts as same when
// sameAs holds.
Comparison compare(const DigestMap& sending, const DigestMap& receiving)
{
    // Both in path order: one pass over each.
    Comparison result;
    auto theirs = receiving.begin();
    const auto theirsEnd = receiving.end();
    for (const DigestTree::Entry entry : sending) {
        // Receiving paths that sort before the current sending path have no counterpart on the
        // sending side.
        while (theirs != theirsEnd && (*theirs).pathUtf8() < entry.pathUtf8()) {
            result.extras << (*theirs).path();
            ++theirs;
        }
        if (theirs != theirsEnd && (*theirs).pathUtf8() == entry.pathUtf8()) {
            if ((*theirs).sameAs(entry))
                ++result.same;
            else
                result.toSend << entry.path();
            ++theirs;
        } else {
            result.toSend << entry.path();
        }
    }
    // Whatever the receiving side still holds after the sending side ends is extra.
    for (; theirs != theirsEnd; ++theirs)
        result.extras << (*theirs).path();
    return result;
}

QStringList foldersHolding(const QStringList& paths)
{
    QSet<QString> folders;
    for (const QString& path : paths) {
        // Each "/" after the first character closes a folder name: "a/b/c.jpg" gives "a" and then
        // "a/b". A path that begins with "/" gives no folders at all, because the loop stops at
        // index 0.
        for (qsizetype slash = path.indexOf(QLatin1Char('/')); slash > 0;
             slash = path.indexOf(QLatin1Char('/'), slash + 1))
            folders.insert(path.left(slash));
    }
    QStringList sorted(folders.begin(), folders.end());
    // The set drops duplicates; the sort puts a parent before its children, because a prefix sorts
    // before any longer string that begins with it.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QString examples(const QStringList& paths)
{
    // Fewer than three paths give just those; no paths give an empty string.
    return paths.mid(0, 3).join(QStringLiteral("、"));
}

QString summaryLine(const Outcome& outcome)
{
    QString line = localizedFormat("已发送 %ld 个文件（%@），%ld 个已相同，节省 %@",
                                   {qlonglong(outcome.sent), formatByteCount(outcome.bytesSent),
                                    qlonglong(outcome.same), formatByteCount(outcome.bytesSaved)});
    // The extras clause is added only when the receiving side had extras.
    if (outcome.extras.isEmpty())
        return line;
    const qlonglong count = outcome.extras.size();
    const bool toPhone = outcome.direction == Direction::toPhone;
    if (outcome.extrasRemoved) {
        line += QStringLiteral("；")
                + (toPhone ? localizedFormat("已删除手机端多出的 %ld 个", {count})
                           : localizedFormat("已删除电脑端多出的 %ld 个", {count}));
        return line;
    }
    line += QStringLiteral("；")
            + (toPhone ? localizedFormat("手机端多出 %ld 个（如 %@）", {count, examples(outcome.extras)})
                       : localizedFormat("电脑端多出 %ld 个（如 %@）", {count, examples(outcome.extras)}));
    // The ending names a failed check only when removal was asked for and held back.
    line += outcome.removalHeldBack ? localized("，校验未通过，未删除") : localized("，未删除");
    return line;
}

} // namespace FolderSync
