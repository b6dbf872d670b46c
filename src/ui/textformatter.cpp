/*
 * QML helpers that format a byte count and fill numbered placeholders in a pattern.
 */
#include "textformatter.h"

#include "common/bytecountformat.h"

QString TextFormatter::fileSize(qint64 bytes) const
{
    return formatByteCount(bytes);
}

QString TextFormatter::fill(const QString& pattern, const QStringList& values) const
{
    QString text;
    text.reserve(pattern.size());
    // One left-to-right scan; inserted values are never rescanned. "%1%2" with {"a", "%2"} gives
    // "a%2" followed by the empty second value.
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar next = i + 1 < pattern.size() ? pattern[i + 1] : QChar();
        // Only one digit is read, so "%10" becomes the first value followed by "0".
        if (pattern[i] == u'%' && next >= u'1' && next <= u'9') {
            text += values.value(next.digitValue() - 1);
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}
