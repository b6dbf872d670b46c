import QtQuick
import QtQuick.Controls

// An inactive line of a menu: a hint, a state, or a section's heading. One not `shown` takes no
// room.
MenuItem {
    id: line
    property color tint: heading ? Theme.primary : Theme.secondary
    property bool heading: false
    property bool shown: true

    enabled: false
    visible: shown
    height: shown ? implicitHeight : 0
    contentItem: Text {
        text: line.text
        color: line.tint
        font.pixelSize: line.heading ? Theme.caption : Theme.callout
        font.weight: line.heading ? Font.DemiBold : Font.Normal
        wrapMode: Text.Wrap
        leftPadding: line.heading ? 0 : Theme.gapS
    }
}
