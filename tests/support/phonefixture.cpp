/*
 * Test helpers that build a local file tree, connect a view model to a running phone process, and
 * read the view model's remote listing.
 */
#include "phonefixture.h"

#include "phoneprocess.h"
#include "taskrunner.h"

#include "common/zorvaneerror.h"

#include <QDir>
#include <QFile>

namespace phonefixture {

void makeTree(const QString& root, const QStringList& entries)
{
    for (const QString& entry : entries) {
        const QString path = root + QLatin1Char('/') + entry;
        // E.g. "docs/a.txt" creates docs and a file docs/a.txt holding the text "docs/a.txt"; a
        // file that cannot be opened is skipped.
        if (entry.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
            continue;
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(entry.toUtf8());
    }
}

bool connect(MacViewModel& viewModel, const PhoneProcess& phone, QString* failure)
{
    // Any std::exception from either task becomes the message in *failure, which must therefore
    // point to a string.
    try {
        const DeviceInfo device = runTask(viewModel.wifiTransport().connect(
            phone.host(), phone.port(), QStringLiteral("stand-in"), QStringLiteral("WiFi"), std::nullopt));
        runTask(viewModel.adoptConnection(device, false));
        return true;
    } catch (const std::exception& error) {
        *failure = errorDescription(error);
        return false;
    }
}

QStringList remoteIds(MacViewModel& viewModel)
{
    QStringList ids;
    for (const TransferEntry& entry : viewModel.remoteItems()->entries())
        ids << entry.id;
    return ids;
}

QStringList remoteNames(MacViewModel& viewModel)
{
    QStringList names;
    for (const TransferEntry& entry : viewModel.remoteItems()->entries())
        names << entry.name;
    return names;
}

TransferEntry remoteEntry(MacViewModel& viewModel, const QString& id)
{
    for (const TransferEntry& entry : viewModel.remoteItems()->entries()) {
        if (entry.id == id)
            return entry;
    }
    // A default entry when no entry has that id.
    return {};
}

} // namespace phonefixture
