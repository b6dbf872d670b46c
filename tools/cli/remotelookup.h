#pragma once

#include "transfers/transferentry.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class WiFiTransport;

// Finding things in the phone's file cabin the way a user would: by its folders' listings.
namespace RemoteLookup {

// A path as typed ("DCIM/", "/a//b") as the cabin's own form: leading "/", no trailing "/".
QString cabinPath(const QString& typed);
QString parentOf(const QString& path);
QString nameOf(const QString& path);

// The listing of `folder`, in the phone's order; nothing after printing the listing's failure.
QCoro::Task<std::optional<QList<TransferEntry>>> listFolder(WiFiTransport& transport, QString folder);

// The listed entry at `path`, found in its folder's listing; nothing after printing why not.
QCoro::Task<std::optional<TransferEntry>> findEntry(WiFiTransport& transport, QString path);

} // namespace RemoteLookup
