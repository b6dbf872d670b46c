import QtQuick
import Zorvane
import QtQuick.Controls

// The right pane: the current folder of the phone's file cabin, with its file operations. Files
// dropped here from other applications are pushed into it.
FilePane {
    id: pane
    readonly property bool connected: ViewModel.device.connected
    readonly property bool remoteIsAndroid: connected && (ViewModel.device.platform === "android"
        || (ViewModel.device.platform === "" && ViewModel.device.systemVersion.startsWith("Android")))
    readonly property bool hasLocalFolder: ViewModel.localDirectory.length > 0
    readonly property bool listingFailed: ViewModel.remoteErrorMessage.length > 0
    readonly property bool showsList: connected && !listingFailed && ViewModel.remoteItems.count > 0
    // The one phone folder selected, the one a sync would fetch ({} otherwise).
    readonly property var syncableFolder: {
        const chosen = ViewModel.selectedRemote
        if (chosen.length !== 1 || ViewModel.remoteItems.count === 0)
            return ({})
        const entry = ViewModel.remoteItems.entryWithId(chosen[0])
        return entry.isDirectory === true ? entry : ({})
    }
    // Asks for a sync of the phone folder `entryId` into the left pane's open folder.
    signal syncRequested(string entryId, string name)

    function askNewFolder() {
        if (connected)
            newFolderDialog.open()
    }
    // The menu's actions act on the entry under the pointer unless it is part of the selection.
    function selectIfNeeded(entryId) {
        if (!ViewModel.remoteItems.isSelected(entryId))
            ViewModel.selectedRemote = [entryId]
    }
    function showMenu(entryId, isDirectory, x, y) {
        entryMenu.entryId = entryId
        entryMenu.isDirectory = isDirectory
        entryMenu.popup(pane, x, y)
    }

    icon: pane.remoteIsAndroid ? "smartphone" : "iphone"
    title: qsTr("文件舱")
    leading: [
        IconButton {
            objectName: "remoteBackButton"
            visible: ViewModel.hasRemoteHistory
            symbol: "chevron.left"
            symbolSize: Theme.symbolS
            tip: qsTr("返回上级")
            onClicked: ViewModel.browseRemoteBack()
        },
        IconButton {
            objectName: "remoteHomeButton"
            visible: ViewModel.hasRemoteHistory
            symbol: "house"
            symbolSize: Theme.symbolS
            tip: qsTr("回到文件舱根目录")
            onClicked: ViewModel.browseRemoteRoot()
        }
    ]
    headerButtons: [
        IconButton {
            objectName: "pasteButton"
            visible: ViewModel.canPasteRemote
            symbol: "doc.on.clipboard"
            symbolSize: Theme.symbolS
            tip: qsTr("粘贴")
            onClicked: ViewModel.pasteOnPhone(ViewModel.remotePath)
        },
        IconButton {
            objectName: "newFolderButton"
            enabled: pane.connected
            symbol: "folder.badge.plus"
            symbolSize: Theme.symbolS
            tip: qsTr("新建文件夹")
            onClicked: pane.askNewFolder()
        },
        IconButton {
            objectName: "remoteRefreshButton"
            enabled: pane.connected
            symbol: "arrow.clockwise"
            symbolSize: Theme.symbolS
            tip: qsTr("刷新")
            onClicked: ViewModel.browseRemoteReload()
        }
    ]
    pathBarName: "remotePathBar"
    crumbs: Crumbs.remote(ViewModel.remotePath)
    onCrumbChosen: (path) => {
        if (path === "/")
            ViewModel.browseRemoteRoot()
        else
            ViewModel.browseRemotePath(path)
    }

    actionBar.title: qsTr("拉取")
    actionBar.systemImage: "arrow.left"
    actionBar.selectionCount: ViewModel.selectedRemote.length
    actionBar.selectionSize: ViewModel.remoteItems.selectionSize(ViewModel.selectedRemote)
    // Pulled into the left pane's folder: nothing to pull into without one.
    actionBar.actionEnabled: ViewModel.selectedRemote.length > 0 && pane.connected && pane.hasLocalFolder
    actionBar.hint: !pane.connected ? qsTr("先连接手机（右上角扫描）")
                  : !pane.hasLocalFolder ? qsTr("先在左栏打开一个电脑上的文件夹")
                  : qsTr("选中文件或文件夹后拉取")
    onActionTriggered: ViewModel.pullSelected()
    actionBar.secondaryTitle: qsTr("同步到电脑")
    actionBar.secondarySymbol: "arrow.triangle.2.circlepath"
    actionBar.secondaryEnabled: pane.connected && pane.hasLocalFolder && pane.syncableFolder.id !== undefined
    actionBar.secondaryHint: !pane.connected ? qsTr("先连接手机（右上角扫描）")
                           : !pane.hasLocalFolder ? qsTr("先在左栏打开一个电脑上的文件夹")
                           : qsTr("选中一个文件夹，只发送电脑端缺少或有变化的文件")
    onSecondaryActionTriggered: {
        if (pane.syncableFolder.id !== undefined)
            pane.syncRequested(pane.syncableFolder.id, pane.syncableFolder.name)
    }

    FileList {
        id: list
        objectName: "remoteFileList"
        anchors.fill: parent
        visible: pane.showsList
        model: ViewModel.remoteItems
        selection: ViewModel.selectedRemote
        dragKind: "remote"
        acceptsFolderDrops: true
        folderDrop: (entryId) => ViewModel.dropDraggedRemoteEntries(entryId)
        onSelectionEdited: (ids) => ViewModel.selectedRemote = ids
        onOpened: (entryId, isDirectory) => {
            if (isDirectory)
                ViewModel.openRemoteEntry(entryId)
        }
        onDragStarted: (entryId) => ViewModel.beginRemoteDrag(entryId)
        onContextRequested: (entryId, isDirectory, name, x, y) => {
            const where = list.mapToItem(pane, x, y)
            pane.showMenu(entryId, isDirectory, where.x, where.y)
        }
        onBackRequested: ViewModel.browseRemoteBack()
        onReloadRequested: ViewModel.browseRemoteReload()
        onDeleteRequested: deleteDialog.ask()
        onRenameRequested: (entryId) => renameDialog.ask(entryId)
        onCopyRequested: (cut) => {
            if (ViewModel.selectedRemote.length > 0)
                ViewModel.stageRemoteSelection(cut)
        }
        onPasteRequested: {
            if (ViewModel.canPasteRemote)
                ViewModel.pasteOnPhone(ViewModel.remotePath)
        }
    }
    // Instead of the list: no phone, a folder that could not be read, or an empty one.
    NoticeView {
        anchors.fill: parent
        visible: !pane.showsList
        symbol: !pane.connected ? "wifi" : pane.listingFailed ? "exclamationmark.triangle.fill" : "tray"
        tint: pane.connected && pane.listingFailed ? Theme.orange : Theme.secondary
        title: !pane.connected ? qsTr("未连接手机")
             : pane.listingFailed ? qsTr("读取手机文件舱失败") : qsTr("文件舱是空的")
        message: !pane.connected ? qsTr("手机打开 Zorvane 并与 PC 连在同一 WiFi，然后从右上角菜单连接")
               : pane.listingFailed ? ViewModel.remoteErrorMessage
               : qsTr("从左栏选中文件推送过来，或直接把文件拖到这里")
        actionTitle: !pane.connected ? qsTr("重新扫描 WiFi 设备") : pane.listingFailed ? qsTr("重试") : ""
        onActionTriggered: {
            if (!pane.connected)
                ViewModel.startWiFiBrowsing()
            else
                ViewModel.browseRemoteReload()
        }
    }
    // Files from other applications (a file manager) are pushed into the open folder.
    DropArea {
        id: fileDrop
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: (drag) => drag.accepted = drag.hasUrls
        onDropped: (drop) => {
            if (!pane.connected || !drop.hasUrls) {
                drop.accepted = false
                return
            }
            const paths = []
            for (const url of drop.urls)
                paths.push(url.toString())
            drop.accept(Qt.CopyAction)
            ViewModel.pushURLs(paths)
        }
    }
    DropOverlay {
        objectName: "pushOverlay"
        visible: fileDrop.containsDrag
        text: qsTr("松手即推送到当前目录")
    }

    // What can be done to one entry (and the selection it belongs to).
    Menu {
        id: entryMenu
        objectName: "entryMenu"
        width: Theme.entryMenuWidth
        property string entryId
        property bool isDirectory

        MenuEntry {
            shown: entryMenu.isDirectory
            text: qsTr("打开")
            onChosen: ViewModel.openRemoteEntry(entryMenu.entryId)
        }
        // Into the left pane's folder, like the button below.
        MenuEntry {
            enabled: pane.hasLocalFolder
            text: qsTr("拉取")
            onChosen: {
                pane.selectIfNeeded(entryMenu.entryId)
                ViewModel.pullSelected()
            }
        }
        // Into the left pane's folder, so only with one open there.
        MenuEntry {
            shown: entryMenu.isDirectory
            enabled: pane.hasLocalFolder
            text: qsTr("同步到电脑")
            onChosen: {
                const entry = ViewModel.remoteItems.entryWithId(entryMenu.entryId)
                if (entry.id.length > 0)
                    pane.syncRequested(entry.id, entry.name)
            }
        }
        MenuDivider {}
        MenuEntry {
            text: qsTr("重命名")
            onChosen: renameDialog.ask(entryMenu.entryId)
        }
        MenuDivider {}
        MenuEntry {
            text: qsTr("剪切")
            onChosen: {
                pane.selectIfNeeded(entryMenu.entryId)
                ViewModel.stageRemoteSelection(true)
            }
        }
        MenuEntry {
            text: qsTr("复制")
            onChosen: {
                pane.selectIfNeeded(entryMenu.entryId)
                ViewModel.stageRemoteSelection(false)
            }
        }
        MenuEntry {
            shown: entryMenu.isDirectory && ViewModel.canPasteRemote
            text: qsTr("粘贴到此处")
            onChosen: ViewModel.pasteOnPhone(entryMenu.entryId)
        }
        MenuDivider {}
        TintedMenuEntry {
            text: qsTr("删除")
            onChosen: {
                pane.selectIfNeeded(entryMenu.entryId)
                deleteDialog.ask()
            }
        }
        MenuDivider {}
        MenuEntry {
            text: qsTr("新建文件夹")
            onChosen: pane.askNewFolder()
        }
    }

    // The dialogs sit over this pane.
    NewFolderDialog {
        id: newFolderDialog
        objectName: "newFolderDialog"
        parent: pane
    }
    RenameDialog {
        id: renameDialog
        objectName: "renameDialog"
        parent: pane
    }
    DeleteDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        parent: pane
    }
    NoticeDialog {
        objectName: "noticeDialog"
        parent: pane
    }
}
