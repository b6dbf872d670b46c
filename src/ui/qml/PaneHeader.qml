import QtQuick
import QtQuick.Layouts

// A pane's title bar: symbol and title, with room for buttons on either side.
Rectangle {
    id: header
    property string icon
    property string title
    default property alias trailing: trailingRow.data
    property alias leading: leadingRow.data
    implicitHeight: Theme.paneHeaderHeight
    color: Theme.barMaterial

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.gapXL
        anchors.rightMargin: Theme.gapXL
        spacing: Theme.gapS
        RowLayout {
            id: leadingRow
            Layout.fillWidth: false
            spacing: Theme.gapXXS
        }
        Symbol {
            name: header.icon
            size: Theme.symbolRow
            color: Theme.secondary
        }
        Text {
            text: header.title
            font.pixelSize: Theme.headline
            font.weight: Font.DemiBold
            color: Theme.primary
            maximumLineCount: 1
        }
        Item {
            Layout.fillWidth: true
        }
        RowLayout {
            id: trailingRow
            Layout.fillWidth: false
            spacing: Theme.gapXS
        }
    }
}
