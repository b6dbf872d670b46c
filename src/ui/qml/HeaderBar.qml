import QtQuick
import Zorvane
import QtQuick.Controls
import QtQuick.Layouts

// The application's identity on the left; on the right the connection status, the WiFi, USB and
// settings menus, the rescan button and the last connection failure.
Rectangle {
    id: header
    signal addressEntryRequested()

    implicitHeight: row.implicitHeight + 18
    color: Theme.barMaterial

    readonly property string wifiTip: qsTr("WiFi 连接手机：与手机在同一局域网时自动发现（手机端需打开 App）")

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: Theme.windowInset
        anchors.rightMargin: Theme.windowInset
        anchors.topMargin: 9
        anchors.bottomMargin: 9
        spacing: Theme.gapXL

        Image {
            source: "qrc:/Zorvane/applogo.svg"
            sourceSize.width: 60
            sourceSize.height: 60
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            smooth: true
        }
        ColumnLayout {
            spacing: 1
            Text {
                text: qsTr("Zorvane")
                font.pixelSize: Theme.title
                font.weight: Font.DemiBold
                color: Theme.primary
            }
            Text {
                text: qsTr("PC ⇄ iPhone / Android 传输")
                font.pixelSize: Theme.caption2
                color: Theme.secondary
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }
        DeviceStatusPill {}
        IconButton {
            objectName: "wifiMenuButton"
            symbol: "wifi"
            tip: header.wifiTip
            menu: wifiMenu
        }
        IconButton {
            objectName: "usbMenuButton"
            symbol: "cable.connector"
            tip: qsTr("USB 数据线连接：iPhone 插线后由 macOS 自动桥接识别；安卓需开启「USB 调试」，走 adb 隧道把数据线当网线用")
            menu: usbMenu
        }
        IconButton {
            objectName: "settingsMenuButton"
            symbol: "gearshape"
            tip: qsTr("设置")
            menu: settingsMenu
        }
        Button {
            objectName: "rescanButton"
            text: qsTr("重新扫描 WiFi 设备")
            icon.source: "image://symbol/arrow.clockwise"
            icon.width: Theme.symbolButton
            icon.height: Theme.symbolButton
            font.pixelSize: Theme.callout
            ToolTip.visible: hovered
            ToolTip.text: header.wifiTip
            ToolTip.delay: Theme.tooltipDelay
            onClicked: ViewModel.startWiFiBrowsing()
        }
        Text {
            visible: ViewModel.wifiErrorMessage.length > 0
            text: ViewModel.wifiErrorMessage
            color: Theme.red
            font.pixelSize: Theme.caption2
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignRight
            Layout.maximumWidth: 180
            HoverHandler { id: errorHover }
            ToolTip.visible: errorHover.hovered
            ToolTip.text: text
        }
    }

    Menu {
        id: wifiMenu
        objectName: "wifiMenu"
        width: Theme.menuWidth
        readonly property bool connecting: ViewModel.isConnectingWiFi

        MenuLine {
            id: wifiHeading
            heading: true
            text: qsTr("WiFi 自动发现（iPhone / Android）")
        }
        MenuLine {
            shown: wifiMenu.connecting
            text: qsTr("连接中…")
        }
        MenuLine {
            id: wifiBrowseError
            shown: text.length > 0
            tint: Theme.orange
            text: ViewModel.wifiBrowseError
        }
        // Where the phones found go, after the lines saying there are none.
        MenuLine { id: wifiPhonesStart; shown: false }
        MenuSection {
            menu: wifiMenu
            after: wifiBrowseError
            model: ViewModel.networkPhones.count === 0 && !wifiMenu.connecting
                   ? qsTr("未发现设备。请确认：\n1. 手机打开 Zorvane 并保持在前台\n2. 两端在同一 WiFi 下\n3. 首次使用允许「本地网络」权限").split("\n")
                   : []
            delegate: MenuLine {
                required property string modelData
                text: modelData
            }
        }
        MenuSection {
            menu: wifiMenu
            after: wifiPhonesStart
            model: ViewModel.networkPhones
            delegate: MenuEntry {
                required property string phoneId
                required property string name
                text: name
                symbol: "iphone.radiowaves.left.and.right"
                enabled: !ViewModel.isConnectingWiFi
                onChosen: ViewModel.connectPhone(phoneId, false)
            }
        }
        // Phones on networks that block discovery are reached by address, and remembered.
        MenuDivider {}
        MenuEntry {
            id: addressEntry
            text: qsTr("按地址连接…")
            enabled: !wifiMenu.connecting
            onChosen: header.addressEntryRequested()
        }
        MenuSection {
            menu: wifiMenu
            after: addressEntry
            model: ViewModel.addressedPhones
            delegate: MenuEntry {
                required property string phoneId
                required property string name
                text: qsTr("忘记「%1」").arg(name)
                onChosen: ViewModel.forgetPhone(phoneId)
            }
        }
        MenuDivider { shown: wifiDisconnect.shown }
        MenuEntry {
            id: wifiDisconnect
            shown: ViewModel.device.connected && ViewModel.connectionKind === "wifi"
            text: qsTr("断开连接")
            symbol: "wifi.slash"
            onChosen: ViewModel.disconnectWiFi()
        }
    }

    Menu {
        id: usbMenu
        objectName: "usbMenu"
        width: Theme.wideMenuWidth
        readonly property bool connecting: ViewModel.isConnectingWiFi
        readonly property bool adbUnavailable: ViewModel.adbUnavailableReason.length > 0

        MenuSection {
            menu: usbMenu
            after: usbStart
            model: ViewModel.cablePhones.count === 0
                   ? qsTr("未发现经数据线连接的设备。请确认：\n1. 用 USB 数据线连接手机与 Mac\n2. 手机解锁并在「信任此电脑」中点信任\n3. 手机端打开 Zorvane 并保持在前台").split("\n")
                   : []
            delegate: MenuLine {
                required property string modelData
                text: modelData
            }
        }
        MenuSection {
            menu: usbMenu
            after: cablePhonesStart
            model: ViewModel.cablePhones
            delegate: MenuEntry {
                required property string phoneId
                required property string name
                text: name
                symbol: "cable.connector"
                enabled: !ViewModel.isConnectingWiFi
                onChosen: ViewModel.connectPhone(phoneId, true)
            }
        }
        MenuSection {
            menu: usbMenu
            after: adbReason
            model: !usbMenu.adbUnavailable && ViewModel.adbDevices.count === 0
                   ? qsTr("未发现安卓设备。请确认：\n1. 数据线连接安卓手机与 Mac\n2. 手机已开启「开发者选项 → USB 调试」\n3. 插线后手机弹窗点「允许 USB 调试」").split("\n")
                   : []
            delegate: MenuLine {
                required property string modelData
                text: modelData
            }
        }
        MenuSection {
            menu: usbMenu
            after: adbDevicesStart
            model: ViewModel.adbDevices
            delegate: MenuEntry {
                required property string serial
                required property string name
                required property bool ready
                text: ready ? name : qsTr("%1（未授权 USB 调试）").arg(name)
                symbol: ready ? "cable.connector" : "exclamationmark.triangle"
                enabled: ready && !ViewModel.isConnectingWiFi
                onChosen: ViewModel.connectAdbDevice(serial)
            }
        }
        // Where the sections above go: each after the item named in it.
        MenuLine { id: usbStart; shown: false }
        MenuLine { id: cablePhonesStart; shown: false }
        MenuLine {
            heading: true
            text: qsTr("安卓 · USB 数据线")
        }
        MenuLine {
            id: adbReason
            shown: usbMenu.adbUnavailable
            text: ViewModel.adbUnavailableReason
        }
        MenuLine { id: adbDevicesStart; shown: false }
        MenuLine {
            shown: text.length > 0 && ViewModel.adbDevices.count > 0
            tint: Theme.orange
            text: ViewModel.adbErrorMessage
        }
        MenuDivider { shown: usbDisconnect.shown }
        MenuEntry {
            id: usbDisconnect
            shown: ViewModel.device.connected
                   && (ViewModel.connectionKind === "usbBridge" || ViewModel.connectionKind === "adbTunnel")
            text: qsTr("断开 USB 连接")
            symbol: "cable.connector.slash"
            onChosen: ViewModel.disconnectWiFi()
        }
    }

    Menu {
        id: settingsMenu
        objectName: "settingsMenu"
        MenuEntry {
            text: qsTr("隐私政策")
            symbol: "hand.raised"
            onChosen: PrivacyPolicy.open()
        }
    }
}
