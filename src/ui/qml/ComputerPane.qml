import QtQuick
import Zorvane
import QtQuick.Dialogs

// The left pane: a folder of this computer. Phone entries dragged here are pulled into it.
FilePane {
    id: pane
    readonly property bool connected: ViewModel.device.connected
    readonly property bool hasFolder: ViewModel.localDirectory.length > 0
    readonly property bool listingFailed: ViewModel.localErrorMessage.length > 0
    readonly property bool showsList: hasFolder && !listingFailed && ViewModel.localItems.count > 0
    // The one folder selected, the one a sync would send ({} otherwise).
    readonly property var syncableFolder: {
        const chosen = ViewModel.selectedLocal
        if (chosen.length !== 1 || ViewModel.localItems.count === 0)
            return ({})
        const entry = ViewModel.localItems.entryWithId(chosen[0])
        return entry.isDirectory === true ? entry : ({})
    }
    // Asks for a sync of `path` (a folder of the open one) into the phone's open folder.
    signal syncRequested(string path, string name)

    // The picker starts in the folder shown, or in the home folder.
    function chooseFolder() {
        folderPicker.currentFolder = ViewModel.localDirectory.length > 0
                ? Crumbs.fileUrl(ViewModel.localDirectory) : Crumbs.homeFolder()
        folderPicker.open()
    }

    icon: "desktopcomputer"
    title: qsTr("PC 本地")
    leading: [
        IconButton {
            objectName: "localBackButton"
            visible: ViewModel.hasLocalHistory
            symbol: "chevron.left"
            symbolSize: Theme.symbolS
            tip: qsTr("返回上级")
            onClicked: ViewModel.goLocalBack()
        },
        IconButton {
            objectName: "localHomeButton"
            visible: ViewModel.hasLocalHistory
            symbol: "house"
            symbolSize: Theme.symbolS
            tip: qsTr("回到主目录")
            onClicked: ViewModel.goLocalRoot()
        }
    ]
    headerButtons: [
        IconButton {
            objectName: "chooseFolderButton"
            symbol: "folder"
            symbolSize: Theme.symbolS
            tip: qsTr("选择文件夹")
            onClicked: pane.chooseFolder()
        },
        IconButton {
            objectName: "localRefreshButton"
            symbol: "arrow.clockwise"
            symbolSize: Theme.symbolS
            tip: qsTr("刷新")
            onClicked: ViewModel.reloadLocalDirectory()
        }
    ]
    pathBarName: "localPathBar"
    crumbs: Crumbs.local(ViewModel.localDirectory)
    onCrumbChosen: (path) => ViewModel.navigateLocalTo(path)

    actionBar.title: qsTr("推送")
    actionBar.systemImage: "arrow.right"
    actionBar.selectionCount: ViewModel.selectedLocal.length
    actionBar.selectionSize: ViewModel.localItems.selectionSize(ViewModel.selectedLocal)
    actionBar.actionEnabled: ViewModel.selectedLocal.length > 0 && pane.connected
    actionBar.hint: pane.connected ? qsTr("选中文件或文件夹后推送") : qsTr("先连接手机（右上角 WiFi 菜单）")
    onActionTriggered: ViewModel.pushSelected()
    actionBar.secondaryTitle: qsTr("同步到手机")
    actionBar.secondarySymbol: "arrow.triangle.2.circlepath"
    actionBar.secondaryEnabled: pane.connected && pane.syncableFolder.id !== undefined
    actionBar.secondaryHint: pane.connected ? qsTr("选中一个文件夹，只发送手机端缺少或有变化的文件")
                                            : qsTr("先连接手机（右上角 WiFi 菜单）")
    onSecondaryActionTriggered: {
        if (pane.syncableFolder.id !== undefined)
            pane.syncRequested(pane.syncableFolder.id, pane.syncableFolder.name)
    }

    FileList {
        objectName: "localFileList"
        anchors.fill: parent
        visible: pane.showsList
        model: ViewModel.localItems
        selection: ViewModel.selectedLocal
        dragKind: "file"
        onSelectionEdited: (ids) => ViewModel.selectedLocal = ids
        onOpened: (entryId, isDirectory) => {
            if (isDirectory)
                ViewModel.enterLocalDirectory(entryId)
        }
        onBackRequested: ViewModel.goLocalBack()
        onReloadRequested: ViewModel.reloadLocalDirectory()
    }
    // Instead of the list: a folder that could not be read, none chosen yet, or an empty one.
    NoticeView {
        anchors.fill: parent
        visible: !pane.showsList
        symbol: pane.listingFailed ? "exclamationmark.triangle.fill" : "folder"
        tint: pane.listingFailed ? Theme.orange : Theme.secondary
        title: pane.listingFailed ? qsTr("无法读取这个文件夹")
             : pane.hasFolder ? qsTr("这个文件夹是空的") : qsTr("选择文件夹")
        message: pane.listingFailed ? ViewModel.localErrorMessage
               : qsTr("点标题栏的文件夹图标换个目录，也可以从右栏把手机文件拖到这里拉取")
        actionTitle: pane.listingFailed ? qsTr("重试") : pane.hasFolder ? "" : qsTr("选择文件夹")
        onActionTriggered: {
            if (pane.listingFailed)
                ViewModel.reloadLocalDirectory()
            else
                pane.chooseFolder()
        }
    }
    // Phone entries dragged from the right pane: their drag carries text only to be
    // recognised; what is pulled is what the view model recorded at the drag's start.
    DropArea {
        id: remoteDrop
        anchors.fill: parent
        keys: ["text/plain"]
        onDropped: (drop) => {
            if (ViewModel.pullDraggedRemoteEntries())
                drop.accept(Qt.CopyAction)
            else
                drop.accepted = false
        }
    }
    DropOverlay {
        objectName: "pullOverlay"
        visible: remoteDrop.containsDrag
        text: qsTr("松手即拉取到当前目录")
    }

    FolderDialog {
        id: folderPicker
        objectName: "folderPicker"
        title: qsTr("选择文件夹")
        onAccepted: ViewModel.openSecurityScopedDirectory(String(selectedFolder))
    }
}
