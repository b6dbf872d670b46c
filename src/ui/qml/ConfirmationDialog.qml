import QtQuick
import QtQuick.Layouts

// A question with "取消" and a button that confirms it (red when it destroys something), or a
// message with one button. Return confirms, Escape cancels.
CardDialog {
    id: dialog
    property string title
    property string message
    property string confirmTitle
    property bool destructive: false
    signal confirmed()

    contentWidth: Theme.messageWidth
    onReturnPressed: buttons.confirmIfEnabled()

    DialogTitle { text: dialog.title }
    Text {
        objectName: "confirmMessage"
        Layout.maximumWidth: Theme.messageWidth
        Layout.fillWidth: true
        text: dialog.message
        font.pixelSize: Theme.callout
        color: Theme.primary
        wrapMode: Text.Wrap
    }
    DialogButtons {
        id: buttons
        confirmName: "confirmCardButton"
        confirmTitle: dialog.confirmTitle
        destructive: dialog.destructive
        showsCancel: dialog.destructive
        onCancelled: dialog.close()
        onConfirmed: {
            dialog.close()
            dialog.confirmed()
        }
    }
}
