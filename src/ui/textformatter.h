#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Formatting helpers the views call.
class TextFormatter : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Formatter)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString fileSize(qint64 bytes) const;
    // `pattern` with %1 … %9 replaced by `values` in one pass: a value that itself holds "%2"
    // (a folder's name) stays as it is. A marker without a value is left out.
    Q_INVOKABLE QString fill(const QString& pattern, const QStringList& values) const;
};
