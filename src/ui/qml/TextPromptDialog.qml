import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Asks for a name (or another one-line text): a title, a field ready for typing, "取消" and a
// confirm button that stays disabled while the text is blank.
CardDialog {
    id: dialog
    property string title
    property string confirmTitle
    property alias text: field.text
    property string placeholder: qsTr("名称")
    // A problem with the text, shown under the field until the text changes.
    property string errorText
    signal confirmed()

    readonly property bool blank: text.trim().length === 0
    onTextChanged: errorText = ""
    // Whatever had the focus before (a menu handing it back as it closes) gives it up.
    onOpened: field.forceActiveFocus()

    function confirmIfFilled() {
        if (!blank)
            confirmed()
    }

    DialogTitle { text: dialog.title }
    TextField {
        id: field
        objectName: "promptField"
        Layout.preferredWidth: Theme.fieldWidth
        placeholderText: dialog.placeholder
        font.pixelSize: Theme.callout
        focus: true
        onAccepted: dialog.confirmIfFilled()
    }
    Text {
        visible: dialog.errorText.length > 0
        text: dialog.errorText
        color: Theme.red
        font.pixelSize: Theme.callout
        wrapMode: Text.Wrap
        Layout.preferredWidth: Theme.fieldWidth
    }
    DialogButtons {
        confirmTitle: dialog.confirmTitle
        confirmEnabled: !dialog.blank
        onCancelled: dialog.close()
        onConfirmed: dialog.confirmIfFilled()
    }
}
