/*
 * Turns a byte count into short text: a plain localized count below 1000 in either sign, otherwise
 * a value in decimal units with a unit name.
 */
#include "bytecountformat.h"

#include "languagemanager.h"
#include "texttemplate.h"

QString formatByteCount(qint64 bytes)
{
    if (bytes < 1000 && bytes > -1000)
        return localizedFormat("%lld 字节", {bytes});
    struct Unit
    {
        const char* name;
        double size;
        int decimals;
    };
    // Powers of 1000. The loop keeps the largest unit not above the value: 1,500,000 passes KB and
    // MB but not GB, giving "1.5 MB".
    static constexpr Unit units[] = {{"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}, {"TB", 1e12, 2}, {"PB", 1e15, 2}};
    const double value = double(bytes);
    const Unit* unit = &units[0];
    for (const Unit& candidate : units) {
        if (std::abs(value) >= candidate.size)
            unit = &candidate;
    }
    return QString::number(value / unit->size, 'f', unit->decimals) + QLatin1Char(' ') + QLatin1String(unit->name);
}
