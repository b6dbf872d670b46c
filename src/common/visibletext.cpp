/*
 * hasInvisibleControls scans for what isControlOrOverride flags, and visibleText builds a new
 * string only when that scan finds something, replacing each flagged character.
 */
#include "visibletext.h"

namespace {

bool isControlOrOverride(char16_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

bool hasInvisibleControls(const QString& text)
{
    for (const QChar c : text) {
        if (isControlOrOverride(c.unicode()))
            return true;
    }
    return false;
}

QString visibleText(const QString& text)
{
    if (!hasInvisibleControls(text))
        return text;
    QString shown;
    // Eight spare units hold one spelled-out code such as "<U+202E>".
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // C0 codes map by offset onto the Control Pictures block (0x1B → U+241B); C1 and bidi
        // codes have no picture and are spelled out, so 0x85 becomes "<U+0085>".
        if (!isControlOrOverride(code))
            shown += c;
        else if (code < 0x20)
            shown += QChar(char16_t(0x2400 + code)); // ␀ … ␟
        else if (code == 0x7F)
            shown += QChar(char16_t(0x2421)); // ␡
        else
            shown += QStringLiteral("<U+")
                     + QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0')) + QLatin1Char('>');
    }
    return shown;
}
