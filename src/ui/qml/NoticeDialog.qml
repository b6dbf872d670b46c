import QtQuick
import Zorvane

// What went wrong, told once: the view model's notices one at a time. Closing one, however it
// closes, dismisses it and brings the next.
ConfirmationDialog {
    id: dialog
    title: qsTr("操作失败")
    confirmTitle: qsTr("好")
    onClosed: ViewModel.dismissNotice()

    function showPending() {
        if (ViewModel.notice.text.length === 0)
            return
        message = ViewModel.notice.text
        open()
    }
    Component.onCompleted: showPending()
    Connections {
        target: ViewModel
        function onNoticeChanged() { dialog.showPending() }
    }
}
