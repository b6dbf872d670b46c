/*
 * Backs the views' list of adb devices. setDevices rebuilds every row from the bridge's devices,
 * and data serves each row's fields under the names roleNames gives.
 */
#include "adbdevicelistmodel.h"

#include "session/phonesession.h"

int AdbDeviceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AdbDeviceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const AdbDeviceRow& row = m_rows[index.row()];
    switch (role) {
    case SerialRole:
        return row.serial;
    case Qt::DisplayRole:
    // DisplayRole and NameRole both give the shown name.
    case NameRole:
        return row.name;
    case StateRole:
        return row.state;
    case ReadyRole:
        return row.ready;
    default:
        return {};
    }
}

QHash<int, QByteArray> AdbDeviceListModel::roleNames() const
{
    return {{SerialRole, "serial"}, {NameRole, "name"}, {StateRole, "state"}, {ReadyRole, "ready"}};
}

void AdbDeviceListModel::setDevices(const QList<AdbBridge::Device>& devices)
{
    const int before = count();
    beginResetModel();
    m_rows.clear();
    for (const AdbBridge::Device& device : devices)
        m_rows << AdbDeviceRow{device.serial, PhoneSession::shownName(device), AdbBridge::rawValue(device.state),
                               device.state == AdbBridge::DeviceState::ready};
    endResetModel();
    // The reset already redraws the views; countChanged goes only when the number of rows differs,
    // so two devices replaced by two others send none.
    if (count() != before)
        emit countChanged();
}
