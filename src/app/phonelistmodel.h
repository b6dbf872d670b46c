#pragma once

#include "transport/wifideviceinfo.h"

#include <QAbstractListModel>
#include <QList>

#include <functional>

// A phone as a connection menu lists it.
struct PhoneRow
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(bool isUSB MEMBER isUSB CONSTANT)
    Q_PROPERTY(bool usbOnly MEMBER usbOnly CONSTANT)
    Q_PROPERTY(QString interfaceName MEMBER interfaceName CONSTANT)
    // Reached by address, not found: the menu offers to forget it.
    Q_PROPERTY(bool byAddress MEMBER byAddress CONSTANT)

public:
    QString id;
    QString name;
    bool isUSB = false;
    bool usbOnly = false;
    QString interfaceName;
    bool byAddress = false;

    static PhoneRow of(const WiFiDeviceInfo& info);
};

// The phones a menu offers, those of the session's list that `admits` takes, in its order.
class PhoneListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, IsUsbRole, UsbOnlyRole, ByAddressRole };

    explicit PhoneListModel(std::function<bool(const WiFiDeviceInfo&)> admits, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    void setPhones(const QList<WiFiDeviceInfo>& phones);
    Q_INVOKABLE PhoneRow at(int row) const { return m_rows.value(row); }

signals:
    void countChanged();

private:
    std::function<bool(const WiFiDeviceInfo&)> m_admits;
    QList<PhoneRow> m_rows;
};
