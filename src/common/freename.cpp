/*
 * Splits the name into stem and extension, then tries stem + insertion(n) + extension for n = 1,
 * 2, … until `taken` declines one; numbered and copy differ only in the insertion.
 */
#include "freename.h"

#include "common/languagemanager.h"

namespace {

// Where the extension starts, or the end: ".tar" before a compressor's suffix belongs to it.
qsizetype extensionStart(const QString& name, bool isFolder)
{
    if (isFolder)
        return name.size();
    const qsizetype dot = name.lastIndexOf(u'.');
    // No dot, or only the one of a hidden file's name.
    if (dot <= 0)
        return name.size();
    // For "a.tar.gz" the dot is at ".gz" and this finds ".tar", so the result is "a (1).tar.gz"; a
    // leading dot (tar == 0) never counts.
    const qsizetype tar = name.lastIndexOf(u'.', dot - 1);
    if (tar > 0 && name.mid(tar, dot - tar).compare(QLatin1String(".tar"), Qt::CaseInsensitive) == 0)
        return tar;
    return dot;
}

QString firstFree(const QString& name, bool isFolder, const FreeName::Taken& taken,
                  const std::function<QString(int)>& insertion)
{
    const qsizetype split = extensionStart(name, isFolder);
    const QString stem = name.left(split);
    const QString extension = name.mid(split);
    // No upper bound: the loop ends only when `taken` declines a candidate.
    for (int n = 1;; ++n) {
        const QString candidate = stem + insertion(n) + extension;
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace

QString FreeName::numbered(const QString& name, bool isFolder, const Taken& taken)
{
    return firstFree(name, isFolder, taken, [](int n) { return QStringLiteral(" (%1)").arg(n); });
}

QString FreeName::copy(const QString& name, bool isFolder, const Taken& taken)
{
    const QString word = localized("副本");
    return firstFree(name, isFolder, taken, [&](int n) {
        // The first copy carries no number and the next one gets 2: " 副本", then " 副本 2".
        return n == 1 ? QLatin1Char(' ') + word : QStringLiteral(" %1 %2").arg(word).arg(n);
    });
}
