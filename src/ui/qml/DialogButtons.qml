import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A dialog's buttons at its right edge: "取消" (unless hidden) and the one that confirms.
RowLayout {
    id: buttons
    property string confirmTitle
    property bool confirmEnabled: true
    property bool destructive: false
    property bool showsCancel: true
    // How tests and the accessibility tree find the two buttons.
    property string confirmName: "confirmButton"
    property string cancelName: "cancelButton"
    signal cancelled()
    signal confirmed()

    Layout.fillWidth: true
    spacing: Theme.gapL

    function confirmIfEnabled() {
        if (confirmEnabled)
            confirmed()
    }

    Item { Layout.fillWidth: true }
    Button {
        objectName: buttons.cancelName
        visible: buttons.showsCancel
        text: qsTr("取消")
        onClicked: buttons.cancelled()
    }
    Button {
        objectName: buttons.confirmName
        text: buttons.confirmTitle
        enabled: buttons.confirmEnabled
        highlighted: !buttons.destructive
        palette.buttonText: buttons.destructive ? Theme.red : Theme.primary
        onClicked: buttons.confirmed()
    }
}
