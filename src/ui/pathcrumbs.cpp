/*
 * Builds the breadcrumb rows shown above the local and remote panes. The static builders produce
 * Crumb values, and the QML-facing wrappers turn them into lists of maps keyed id, title and path.
 * Local crumbs come from every prefix of the cleaned folder path, keeping the last three with an
 * ellipsis crumb before them when more lie above. Remote crumbs start from a fixed root crumb and
 * add one crumb per path segment. The remaining two methods turn local paths into file URLs.
 */
#include "pathcrumbs.h"

#include "common/languagemanager.h"

#include <QDir>
#include <QVariantMap>

namespace {

QVariantList asVariants(const QList<PathCrumbs::Crumb>& crumbs)
{
    QVariantList list;
    for (const PathCrumbs::Crumb& crumb : crumbs)
        list << QVariantMap{{QStringLiteral("id"), crumb.id},
                            {QStringLiteral("title"), crumb.title},
                            {QStringLiteral("path"), crumb.path}};
    return list;
}

} // namespace

QList<PathCrumbs::Crumb> PathCrumbs::localCrumbs(const QString& directory, const QString& home)
{
    if (directory.isEmpty())
        return {};
    // The folder and all its parents, the root first.
    QStringList paths{QStringLiteral("/")};
    QString accumulated = QStringLiteral("/");
    // cleanPath merges doubled and trailing slashes, and SkipEmptyParts drops the empty piece
    // before the leading slash. For example "/home/u/Docs" gives the paths "/", "/home", "/home/u"
    // and "/home/u/Docs".
    for (const QString& part : QDir::cleanPath(directory).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Directly after the root no separator is added, so the result is "/home" and not
        // "//home".
        accumulated = accumulated == QLatin1String("/") ? accumulated + part : accumulated + QLatin1Char('/') + part;
        paths << accumulated;
    }
    QList<Crumb> crumbs;
    // Four or more paths means at least one lies above the three shown. In the example above, "/"
    // is hidden behind the ellipsis.
    if (paths.size() >= 4)
        crumbs << Crumb{QStringLiteral("__ellipsis__"), QStringLiteral("…"), QString()};
    const QString cleanHome = QDir::cleanPath(home);
    // The start index is clamped at zero, so "/" alone or "/home" show every path, with no
    // ellipsis.
    for (qsizetype i = std::max<qsizetype>(0, paths.size() - 3); i < paths.size(); ++i) {
        const QString& path = paths[i];
        const QString name = path.section(QLatin1Char('/'), -1);
        // The root's last section is empty, so the root is titled "/". A path equal to the cleaned
        // home path gets the localized home title in place of its name.
        const QString title = path == cleanHome ? localized("主目录") : name.isEmpty() ? path : name;
        crumbs << Crumb{path, title, path};
    }
    return crumbs;
}

QList<PathCrumbs::Crumb> PathCrumbs::remoteCrumbs(const QString& path)
{
    QList<Crumb> crumbs{{QStringLiteral("/"), localized("文件舱"), QStringLiteral("/")}};
    QString accumulated;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // The remote path is not cleaned, so each non-empty segment becomes its own crumb as
        // written: "a/b" gives "/a" and "/a/b".
        accumulated += QLatin1Char('/') + part;
        crumbs << Crumb{accumulated, part, accumulated};
    }
    return crumbs;
}

QVariantList PathCrumbs::local(const QString& directory) const
{
    return asVariants(localCrumbs(directory, QDir::homePath()));
}

QUrl PathCrumbs::homeFolder() const
{
    return QUrl::fromLocalFile(QDir::homePath());
}

QVariantList PathCrumbs::remote(const QString& path) const
{
    return asVariants(remoteCrumbs(path));
}

QString PathCrumbs::fileUrl(const QString& path) const
{
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
}
