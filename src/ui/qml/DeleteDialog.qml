import QtQuick
import Zorvane

// Asks before the phone entries selected are deleted for good.
ConfirmationDialog {
    id: dialog
    property int count: 0
    destructive: true
    title: qsTr("确认删除？")
    message: qsTr("将删除 %n 个条目，且无法恢复。", "", count)
    confirmTitle: qsTr("删除")
    onConfirmed: ViewModel.deleteSelectionOnPhone()

    function ask() {
        count = ViewModel.selectedRemote.length
        if (count > 0)
            open()
    }
}
