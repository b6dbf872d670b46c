import QtQuick
import QtQuick.Layouts

// The line between two parts of the window, across the whole width of its layout.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: Theme.hairline
    color: Theme.divider
}
