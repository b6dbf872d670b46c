#pragma once

#include "session/phonesession.h"
#include "transport/deviceinfo.h"

#include <QObject>
#include <QString>

// The connected phone as the window shows it; `connected` false (and the rest empty) when none.
struct ConnectedPhone
{
    Q_GADGET
    Q_PROPERTY(bool connected MEMBER connected CONSTANT)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString model MEMBER model CONSTANT)
    Q_PROPERTY(QString systemVersion MEMBER systemVersion CONSTANT)
    // The free space in bytes, or -1 when the phone did not say.
    Q_PROPERTY(qint64 storageFree MEMBER storageFree CONSTANT)
    Q_PROPERTY(QString platform MEMBER platform CONSTANT)

public:
    bool connected = false;
    QString id;
    QString name;
    QString model;
    QString systemVersion;
    qint64 storageFree = -1;
    QString platform;

    static ConnectedPhone of(const std::optional<DeviceInfo>& device)
    {
        ConnectedPhone phone;
        if (!device)
            return phone;
        phone = {true,
                 device->id,
                 device->name,
                 device->model,
                 device->systemVersion,
                 device->storageFree.value_or(-1),
                 device->platform};
        return phone;
    }
};

// The pairing code a phone asks for; `open` false when no phone is asking.
struct PairingRequest
{
    Q_GADGET
    Q_PROPERTY(bool open MEMBER open CONSTANT)
    // A new id for each demand: the sheet starts afresh.
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString deviceName MEMBER deviceName CONSTANT)
    Q_PROPERTY(bool viaUSB MEMBER viaUSB CONSTANT)

public:
    bool open = false;
    QString id;
    QString deviceName;
    bool viaUSB = false;

    static PairingRequest of(const std::optional<PhoneSession::PairingPrompt>& prompt)
    {
        if (!prompt)
            return {};
        return {true, prompt->id.toString(QUuid::WithoutBraces), prompt->deviceName, prompt->viaUSB};
    }
};
