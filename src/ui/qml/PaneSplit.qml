import QtQuick

// The two panes side by side. The left pane is never narrower than 300 and leaves at least 340
// for the divider and the right pane.
Item {
    id: split
    property real ratio: 0.5
    signal ratioRequested(real value)
    // A sync asked for in either pane, for the window to confirm.
    signal syncToPhoneRequested(string path, string name)
    signal syncToComputerRequested(string entryId, string name)

    readonly property real leftWidth: Math.min(Math.max(width - 340, 300), Math.max(width * ratio - 4, 300))

    ComputerPane {
        id: left
        objectName: "computerPane"
        x: 0
        width: split.leftWidth
        height: split.height
        onSyncRequested: (path, name) => split.syncToPhoneRequested(path, name)
    }
    SplitHandle {
        id: handle
        objectName: "splitHandle"
        x: left.width
        height: split.height
        totalWidth: split.width
        onRatioRequested: (value) => split.ratioRequested(value)
    }
    PhonePane {
        objectName: "phonePane"
        x: handle.x + handle.width
        width: split.width - x
        height: split.height
        onSyncRequested: (entryId, name) => split.syncToComputerRequested(entryId, name)
    }
}
