import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// What every dialog of the window shares: a rounded card centred over its parent, modal, on the
// dimmed backdrop; Escape or a click beside it closes it. Its children stack in a column.
Popup {
    id: dialog
    default property alias content: column.data
    property color cardColor: Theme.cardMaterial
    // Return or Enter pressed anywhere in the dialog that did not take it (a text field does).
    signal returnPressed()

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    padding: Theme.cardPadding
    contentWidth: Theme.cardWidth

    background: Rectangle {
        radius: Theme.cardRadius
        color: dialog.cardColor
        border.width: Theme.hairline
        border.color: Theme.cardOutline
    }
    Overlay.modal: Backdrop {}

    // The popup's only child, so it sizes the popup.
    contentData: ColumnLayout {
        id: column
        width: dialog.availableWidth
        spacing: Theme.cardSpacing
        focus: true
        Keys.onReturnPressed: dialog.returnPressed()
        Keys.onEnterPressed: dialog.returnPressed()
    }
}
