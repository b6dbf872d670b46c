import QtQuick
import QtQuick.Controls

// A menu entry with an optional symbol. One not `shown` takes no room. The menu closes before
// `chosen` runs: what the entry does may change what the menu shows.
MenuItem {
    id: entry
    property string symbol
    property bool shown: true
    signal chosen()

    visible: shown
    height: shown ? implicitHeight : 0
    icon.source: symbol.length > 0 ? "image://symbol/" + symbol : ""
    icon.width: Theme.symbolM
    icon.height: Theme.symbolM
    onTriggered: {
        if (entry.menu)
            entry.menu.close()
        chosen()
    }
}
