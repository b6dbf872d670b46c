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
            onAddressEntryRequested: addressDialog.open()
        }
        Divider {}
        PaneSplit {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ratio: content.splitRatio
            onRatioRequested: (value) => content.splitRatio = value
            onSyncToPhoneRequested: (path, name) => syncDialog.ask(true, path, name)
            onSyncToComputerRequested: (entryId, name) => syncDialog.ask(false, entryId, name)
        }
        Divider {}
        TaskPanel {
            Layout.fillWidth: true
            expanded: content.tasksExpanded
            onToggleRequested: content.tasksExpanded = !content.tasksExpanded
        }
    }

    // While the phone waits for its pairing code.
    PairingDialog {
        objectName: "pairingDialog"
    }
    // A folder sync from either pane, confirmed over the whole window before it is queued.
    SyncDialog {
        id: syncDialog
        objectName: "syncDialog"
    }
    // Before a transfer would replace something.
    ExistingItemDialog {
        objectName: "existingItemDialog"
    }
    AddressDialog {
        id: addressDialog
        objectName: "addressDialog"
    }
}
