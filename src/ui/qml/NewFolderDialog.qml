import QtQuick
import Zorvane

// A new folder in the phone's open folder.
TextPromptDialog {
    id: dialog
    title: qsTr("新建文件夹")
    confirmTitle: qsTr("创建")
    onAboutToShow: text = ""
    onConfirmed: {
        // Handed on as typed: the view model judges the name.
        const typed = text
        close()
        ViewModel.createFolderOnPhone(typed)
    }
}
