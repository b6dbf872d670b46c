/*
 * Keeps the shared list or grid choice in QSettings. known() folds every other value to "list",
 * both when loading and when setting.
 */
#include "viewpreferences.h"

#include <QSettings>

namespace {

QString known(const QString& mode)
{
    return mode == QLatin1String("grid") ? mode : QStringLiteral("list");
}

} // namespace

ViewPreferences::ViewPreferences(QObject* parent)
    : QObject(parent)
    , m_fileViewMode(known(QSettings().value(QLatin1String(fileViewModeKey)).toString()))
{ }

void ViewPreferences::setFileViewMode(const QString& mode)
{
    const QString chosen = known(mode);
    // Setting an unknown value such as "table" while the mode is already "list" writes nothing and
    // emits nothing.
    if (chosen == m_fileViewMode)
        return;
    m_fileViewMode = chosen;
    QSettings().setValue(QLatin1String(fileViewModeKey), chosen);
    emit fileViewModeChanged();
}
