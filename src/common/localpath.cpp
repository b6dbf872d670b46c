/*
 * Turns a path or file: URL into an absolute, cleaned path; relative paths resolve against the
 * working directory.
 */
#include "localpath.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString normalizedLocalPath(const QString& pathOrUrl)
{
    if (pathOrUrl.isEmpty())
        return pathOrUrl;
    const QString path = pathOrUrl.startsWith(QLatin1String("file:")) ? QUrl(pathOrUrl).toLocalFile() : pathOrUrl;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
