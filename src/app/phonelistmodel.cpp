/*
 * Turns the session's phone list into rows for a connection menu. setPhones() runs each
 * WiFiDeviceInfo through the `admits` predicate given at construction and converts each one it
 * keeps with PhoneRow::of(), then resets the model. data() and roleNames() expose each row's
 * fields to views, and count follows the number of rows.
 */
#include "phonelistmodel.h"

PhoneRow PhoneRow::of(const WiFiDeviceInfo& info)
{
    PhoneRow row;
    row.id = info.id;
    row.name = info.name;
    row.isUSB = info.isUSB;
    row.usbOnly = info.usbOnly;
    row.interfaceName = info.interfaceName.value_or(QString());
    // byAddress is the negation of the endpoint's isService(), so a row is marked whenever its
    // endpoint is not a service.
    row.byAddress = !info.endpoint.isService();
    return row;
}

PhoneListModel::PhoneListModel(std::function<bool(const WiFiDeviceInfo&)> admits, QObject* parent)
    : QAbstractListModel(parent)
    , m_admits(std::move(admits))
{ }

int PhoneListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so any valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PhoneListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const PhoneRow& row = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return row.id;
    // DisplayRole shares NameRole's value, so plain views show the phone's name.
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case IsUsbRole:
        return row.isUSB;
    case UsbOnlyRole:
        return row.usbOnly;
    case ByAddressRole:
        return row.byAddress;
    default:
        return {};
    }
}

QHash<int, QByteArray> PhoneListModel::roleNames() const
{
    return {{IdRole, "phoneId"},
            {NameRole, "name"},
            {IsUsbRole, "isUSB"},
            {UsbOnlyRole, "usbOnly"},
            {ByAddressRole, "byAddress"}};
}

void PhoneListModel::setPhones(const QList<WiFiDeviceInfo>& phones)
{
    // countChanged fires only when the reset changes the total. A reset that keeps the same number
    // of rows still refreshes views through endResetModel() but leaves count bindings alone.
    const int before = count();
    beginResetModel();
    m_rows.clear();
    for (const WiFiDeviceInfo& phone : phones) {
        if (m_admits(phone))
            m_rows << PhoneRow::of(phone);
    }
    endResetModel();
    if (count() != before)
        emit countChanged();
}
