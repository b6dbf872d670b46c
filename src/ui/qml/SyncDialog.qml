import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zorvane

// Confirms a folder sync from either pane before it is queued: which folder goes where, and
// whether the receiving side's extra files are removed too (unticked each time it opens).
CardDialog {
    id: dialog
    property bool toPhone: true
    // A folder of this computer (toward the phone) or a phone entry's id (toward it).
    property string source
    property string folderName
    // Where it lands, told as the panes show it: the phone's root is the file cabin.
    readonly property string target: toPhone
        ? qsTr("文件舱") + (ViewModel.remotePath === "/" ? "" : ViewModel.remotePath) + "/" + folderName
        : ViewModel.localDirectory + "/" + folderName

    contentWidth: Theme.wideCardWidth
    onAboutToShow: removeBox.checked = false
    onReturnPressed: confirm()

    function ask(toPhone, source, name) {
        dialog.toPhone = toPhone
        dialog.source = source
        folderName = name
        open()
    }
    function confirm() {
        const removeExtras = removeBox.checked
        close()
        if (toPhone)
            ViewModel.syncLocalFolderToPhone(source, removeExtras)
        else
            ViewModel.syncRemoteFolderToComputer(source, removeExtras)
    }
    // Without the phone there is nothing to sync with.
    Connections {
        target: ViewModel
        function onDeviceChanged() {
            if (!ViewModel.device.connected)
                dialog.close()
        }
    }

    DialogTitle { text: dialog.toPhone ? qsTr("同步到手机") : qsTr("同步到电脑") }
    Text {
        objectName: "syncMessage"
        Layout.fillWidth: true
        text: Formatter.fill(dialog.toPhone
                  ? qsTr("电脑上的文件夹「%1」将同步到手机的「%2」。只发送手机端缺少或有变化的文件，默认不删除任何文件。")
                  : qsTr("手机上的文件夹「%1」将同步到电脑的「%2」。只发送电脑端缺少或有变化的文件，默认不删除任何文件。"),
                  [dialog.folderName, dialog.target])
        font.pixelSize: Theme.callout
        color: Theme.primary
        wrapMode: Text.Wrap
    }
    CheckBox {
        id: removeBox
        objectName: "removeExtrasBox"
        Layout.fillWidth: true
        text: dialog.toPhone ? qsTr("同时删除手机端多出的文件（校验通过后才删除）")
                             : qsTr("同时删除电脑端多出的文件（校验通过后才删除）")
        font.pixelSize: Theme.callout
        padding: 0
        contentItem: Text {
            leftPadding: removeBox.indicator.width + removeBox.spacing
            text: removeBox.text
            font: removeBox.font
            color: removeBox.checked ? Theme.red : Theme.primary
            wrapMode: Text.Wrap
            verticalAlignment: Text.AlignVCenter
        }
    }
    DialogButtons {
        cancelName: "syncCancelButton"
        confirmName: "syncConfirmButton"
        confirmTitle: qsTr("同步")
        onCancelled: dialog.close()
        onConfirmed: dialog.confirm()
    }
}
