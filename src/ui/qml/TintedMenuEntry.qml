import QtQuick

// A menu entry in a colour of its own (a destructive one in red), without a symbol.
MenuEntry {
    id: entry
    property color tint: Theme.red
    contentItem: Text {
        text: entry.text
        font: entry.font
        color: entry.tint
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
