import QtQuick
import Zorvane
import QtQuick.Layouts

// Header, the two panes with their divider, and the task panel, stacked without spacing.
Item {
    id: content
    objectName: "contentView"
    property real splitRatio: 0.5
    property bool tasksExpanded: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        HeaderBar {
            Layout.fillWidth: true
            onAddressEntryRequested: addressLayer.visible = true
        }
        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: Theme.divider
        }
        PaneSplit {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ratio: content.splitRatio
            onRatioRequested: (value) => content.splitRatio = value
            onSyncToPhoneRequested: (path, name) => syncLayer.ask(true, path, name)
            onSyncToComputerRequested: (entryId, name) => syncLayer.ask(false, entryId, name)
        }
        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: Theme.divider
        }
        TaskPanel {
            Layout.fillWidth: true
            expanded: content.tasksExpanded
            onToggleRequested: content.tasksExpanded = !content.tasksExpanded
        }
    }

    // While the phone waits for its pairing code.
    PairingPromptSheet {
        id: pairingSheet
        objectName: "pairingSheet"
        property string promptId: ""
        deviceName: ViewModel.pairingPrompt.deviceName
        errorMessage: ViewModel.pairingError
        onSubmitted: (code) => ViewModel.requestSubmitPairingCode(code)
        onCancelledByUser: {
            if (ViewModel.pairingPrompt.open)
                ViewModel.cancelPairing()
        }
        function follow() {
            const prompt = ViewModel.pairingPrompt
            if (!prompt.open) {
                promptId = ""
                close()
                return
            }
            if (opened && prompt.id !== promptId)
                restart()
            promptId = prompt.id
            open()
        }
        Connections {
            target: ViewModel
            function onPairingPromptChanged() { pairingSheet.follow() }
        }
    }

    // A folder sync from either pane, confirmed over the whole window before it is queued.
    Backdrop {
        id: syncLayer
        objectName: "syncLayer"
        visible: false
        card: syncCard
        onDismissed: syncLayer.visible = false
        property bool toPhone: true
        // A folder of this computer (toward the phone) or a phone entry's id (toward it).
        property string source
        property string folderName

        function ask(toPhone, source, name) {
            syncLayer.toPhone = toPhone
            syncLayer.source = source
            folderName = name
            visible = true
            syncCard.reset()
        }
        // "%@" in order, without reading a name that holds "%@" as another slot.
        function fill(template, values) {
            const parts = template.split("%@")
            let text = parts[0]
            for (let i = 1; i < parts.length; ++i)
                text += (i - 1 < values.length ? values[i - 1] : "") + parts[i]
            return text
        }
        // Where it lands, told as the panes show it: the phone's root is the file cabin.
        readonly property string target: toPhone
            ? qsTr("文件舱") + (ViewModel.remotePath === "/" ? "" : ViewModel.remotePath) + "/" + folderName
            : ViewModel.localDirectory + "/" + folderName

        SyncConfirmCard {
            id: syncCard
            objectName: "syncCard"
            anchors.centerIn: parent
            title: syncLayer.toPhone ? qsTr("同步到手机") : qsTr("同步到电脑")
            message: syncLayer.fill(syncLayer.toPhone
                         ? qsTr("电脑上的文件夹「%@」将同步到手机的「%@」。只发送手机端缺少或有变化的文件，默认不删除任何文件。")
                         : qsTr("手机上的文件夹「%@」将同步到电脑的「%@」。只发送电脑端缺少或有变化的文件，默认不删除任何文件。"),
                         [syncLayer.folderName, syncLayer.target])
            removeTitle: syncLayer.toPhone ? qsTr("同时删除手机端多出的文件（校验通过后才删除）")
                                           : qsTr("同时删除电脑端多出的文件（校验通过后才删除）")
            onCancelled: syncLayer.visible = false
            onConfirmed: (removeExtras) => {
                syncLayer.visible = false
                if (syncLayer.toPhone)
                    ViewModel.syncLocalFolderToPhone(syncLayer.source, removeExtras)
                else
                    ViewModel.syncRemoteFolderToComputer(syncLayer.source, removeExtras)
            }
        }
        // Without the phone there is nothing to sync with.
        Connections {
            target: ViewModel
            function onDeviceChanged() {
                if (!ViewModel.device.connected)
                    syncLayer.visible = false
            }
        }
    }

    // A phone reached by address: for networks where phones cannot be found.
    Backdrop {
        id: addressLayer
        objectName: "addressLayer"
        visible: false
        card: addressCard
        onDismissed: addressLayer.visible = false
        onVisibleChanged: {
            if (visible) {
                addressCard.text = ""
                addressCard.errorText = ""
                // After the menu that opened it has handed focus back.
                focusAddressLater.start()
            }
        }
        Timer {
            id: focusAddressLater
            interval: 0
            onTriggered: addressCard.focusField()
        }
        TextPromptCard {
            id: addressCard
            objectName: "addressCard"
            anchors.centerIn: parent
            title: qsTr("按地址连接手机")
            confirmTitle: qsTr("连接")
            placeholder: qsTr("地址:端口")
            onCancelled: addressLayer.visible = false
            onConfirmed: {
                if (ViewModel.requestConnectAddress(text))
                    addressLayer.visible = false
                else
                    errorText = qsTr("请按「地址:端口」填写，例如 192.168.1.20:8765")
            }
        }
    }
}
