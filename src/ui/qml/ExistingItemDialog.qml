import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zorvane

// Asked before a push, pull or drop would replace an item of the same name: replace it (a
// folder is merged into), skip it, or keep both (the new one numbered). With more such items,
// the answer may go for all of them. Closing it drops the whole action.
CardDialog {
    id: dialog
    // Set while an answer is handed over, so that closing the card then does not drop the action.
    property bool answering: false

    contentWidth: Theme.wideCardWidth
    onClosed: {
        if (!answering && ViewModel.existingItem.open)
            ViewModel.dropExistingItemQuestion()
    }
    onReturnPressed: answer("replace")

    function answer(choice) {
        answering = true
        ViewModel.answerExistingItem(choice, forAllBox.checked)
        answering = false
    }
    function follow() {
        if (!ViewModel.existingItem.open) {
            answering = true
            close()
            answering = false
            return
        }
        forAllBox.checked = false
        open()
    }
    Connections {
        target: ViewModel
        function onExistingItemChanged() { dialog.follow() }
    }

    DialogTitle {
        Layout.fillWidth: true
        text: qsTr("「%1」已存在").arg(ViewModel.existingItem.name)
        elide: Text.ElideMiddle
    }
    Text {
        objectName: "existingItemMessage"
        Layout.fillWidth: true
        text: ViewModel.existingItem.isFolder
              ? (ViewModel.existingItem.toPhone ? qsTr("手机上的目标文件夹里已有同名文件夹。替换会把新的内容合并进去，同名文件被替换。")
                                       : qsTr("电脑上的目标文件夹里已有同名文件夹。替换会把新的内容合并进去，同名文件被替换。"))
              : (ViewModel.existingItem.toPhone ? qsTr("手机上的目标文件夹里已有同名文件。")
                                       : qsTr("电脑上的目标文件夹里已有同名文件。"))
        font.pixelSize: Theme.callout
        color: Theme.primary
        wrapMode: Text.Wrap
    }
    CheckBox {
        id: forAllBox
        objectName: "existingForAllBox"
        visible: ViewModel.existingItem.remaining > 0
        Layout.fillWidth: true
        text: qsTr("对其余 %n 项执行相同操作", "", ViewModel.existingItem.remaining)
        font.pixelSize: Theme.callout
        padding: 0
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.gapL
        Item { Layout.fillWidth: true }
        Button {
            objectName: "existingSkipButton"
            text: qsTr("跳过")
            onClicked: dialog.answer("skip")
        }
        Button {
            objectName: "existingKeepBothButton"
            text: qsTr("保留两者")
            onClicked: dialog.answer("keepBoth")
        }
        Button {
            objectName: "existingReplaceButton"
            text: qsTr("替换")
            highlighted: true
            onClicked: dialog.answer("replace")
        }
    }
}
