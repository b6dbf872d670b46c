#pragma once

#include "adb/adbbridge.h"

#include <QAbstractListModel>
#include <QList>

// An Android phone on a cable as the USB menu lists it.
struct AdbDeviceRow
{
    Q_GADGET
    Q_PROPERTY(QString serial MEMBER serial CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString state MEMBER state CONSTANT)
    // Ready to connect: its owner allowed USB debugging.
    Q_PROPERTY(bool ready MEMBER ready CONSTANT)

public:
    QString serial;
    QString name;
    QString state;
    bool ready = false;
};

// The adb devices attached, in adb's order.
class AdbDeviceListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { SerialRole = Qt::UserRole + 1, NameRole, StateRole, ReadyRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    void setDevices(const QList<AdbBridge::Device>& devices);
    Q_INVOKABLE AdbDeviceRow at(int row) const { return m_rows.value(row); }

signals:
    void countChanged();

private:
    QList<AdbDeviceRow> m_rows;
};
