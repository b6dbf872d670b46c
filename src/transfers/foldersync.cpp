#include "foldersync.h"

#include "common/bytecountformat.h"
#include "common/languagemanager.h"
#include "common/texttemplate.h"
#include "transport/remotepath.h"

#include <algorithm>

namespace FolderSync {

Comparison compare(const DigestMap& sending, const DigestMap& receiving)
{
    Comparison result;
    for (auto it = sending.cbegin(); it != sending.cend(); ++it) {
        const auto there = receiving.constFind(it.key());
        if (there != receiving.cend() && there.value() == it.value())
            result.same << it.key();
        else
            result.toSend << it.key();
    }
    for (auto it = receiving.cbegin(); it != receiving.cend(); ++it) {
        if (!sending.contains(it.key()))
            result.extras << it.key();
    }
    return result;
}

DigestMap alignPhonePaths(const DigestMap& phone, const DigestMap& local, const QString& folderName)
{
    const QString prefix = folderName + QLatin1Char('/');
    bool allPrefixed = !phone.isEmpty() && !folderName.isEmpty();
    for (auto it = phone.cbegin(); it != phone.cend(); ++it) {
        if (local.contains(it.key()))
            return phone;
        allPrefixed = allPrefixed && it.key().startsWith(prefix) && it.key().size() > prefix.size();
    }
    if (!allPrefixed)
        return phone;
    DigestMap stripped;
    for (auto it = phone.cbegin(); it != phone.cend(); ++it)
        stripped.insert(it.key().mid(prefix.size()), it.value());
    return stripped;
}

bool isSafeRelativePath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QStringList names = path.split(QLatin1Char('/'));
    return std::all_of(names.begin(), names.end(), [](const QString& name) { return RemotePath::isSafeName(name); });
}

QString examples(const QStringList& paths)
{
    return paths.mid(0, 3).join(QStringLiteral("、"));
}

QString summaryLine(const Outcome& outcome)
{
    QString line = localizedFormat("已发送 %ld 个文件（%@），%ld 个已相同，节省 %@",
                                   {qlonglong(outcome.sent), formatByteCount(outcome.bytesSent),
                                    qlonglong(outcome.same), formatByteCount(outcome.bytesSaved)});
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
    line += outcome.removalHeldBack ? localized("，校验未通过，未删除") : localized("，未删除");
    return line;
}

} // namespace FolderSync
