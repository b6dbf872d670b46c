import QtQuick
import QtQuick.Controls

// A separator between a menu's groups. One not `shown` takes no room.
MenuSeparator {
    property bool shown: true
    visible: shown
    height: shown ? implicitHeight : 0
}
