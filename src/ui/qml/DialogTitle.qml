import QtQuick

// The first line of a dialog.
Text {
    font.pixelSize: Theme.headline
    font.weight: Font.DemiBold
    color: Theme.primary
}
