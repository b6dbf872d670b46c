import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Confirms a folder sync: which folder goes where, and whether the receiving side's extra files
// are removed too (unticked each time it opens). Enter confirms, Escape cancels.
CardFrame {
    id: card
    property string title
    property string message
    property string removeTitle
    signal cancelled()
    signal confirmed(bool removeExtras)

    contentWidth: 320
    focus: true
    Keys.onReturnPressed: confirmed(removeBox.checked)
    Keys.onEnterPressed: confirmed(removeBox.checked)
    Keys.onEscapePressed: cancelled()

    // A new question: nothing is removed unless ticked this time.
    function reset() {
        removeBox.checked = false
        forceActiveFocus()
    }

    Text {
        text: card.title
        font.pixelSize: Theme.headline
        font.weight: Font.DemiBold
        color: Theme.primary
    }
    Text {
        objectName: "syncMessage"
        Layout.fillWidth: true
        text: card.message
        font.pixelSize: Theme.callout
        color: Theme.primary
        wrapMode: Text.Wrap
    }
    CheckBox {
        id: removeBox
        objectName: "removeExtrasBox"
        Layout.fillWidth: true
        text: card.removeTitle
        font.pixelSize: Theme.callout
        padding: 0
        contentItem: Text {
            leftPadding: removeBox.indicator.width + removeBox.spacing
            text: removeBox.text
            font: removeBox.font
            color: removeBox.checked ? Theme.red : Theme.primary
            wrapMode: Text.Wrap
            verticalAlignment: Text.AlignVCenter
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        Item { Layout.fillWidth: true }
        Button {
            objectName: "syncCancelButton"
            text: qsTr("取消")
            onClicked: card.cancelled()
        }
        Button {
            objectName: "syncConfirmButton"
            text: qsTr("同步")
            highlighted: true
            onClicked: card.confirmed(removeBox.checked)
        }
    }
}
