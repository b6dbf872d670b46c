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
};
