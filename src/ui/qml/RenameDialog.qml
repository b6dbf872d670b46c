import QtQuick
import Zorvane

// A new name for one phone entry, starting from its current one.
TextPromptDialog {
    id: dialog
    property string entryId
    title: qsTr("重命名")
    confirmTitle: qsTr("确定")

    function ask(entryId) {
        const entry = ViewModel.remoteItems.entryWithId(entryId)
        if (entry.id.length === 0)
            return
        dialog.entryId = entryId
        text = entry.name
        open()
    }
    onConfirmed: {
        // Handed on as typed: the view model judges the name.
        const typed = text
        close()
        ViewModel.renameOnPhone(entryId, typed)
    }
}
