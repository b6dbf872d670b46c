import QtQuick
import QtQuick.Layouts

// What both panes are made of, top to bottom: the title bar with its buttons, the open folder's
// crumbs, the entries (or a notice in their place, with what may be dropped there) and the
// action bar. Each pane fills in what is its own.
Rectangle {
    id: pane
    property alias icon: header.icon
    property alias title: header.title
    property alias leading: header.leading
    property alias headerButtons: header.trailing
    property alias crumbs: pathBar.crumbs
    property alias pathBarName: pathBar.objectName
    property alias actionBar: bar
    // The entries and what goes over them, filling the middle.
    default property alias content: middle.data
    signal crumbChosen(string path)
    signal actionTriggered()
    signal secondaryActionTriggered()

    color: "white"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        PaneHeader {
            id: header
            Layout.fillWidth: true
        }
        PathBar {
            id: pathBar
            Layout.fillWidth: true
            Layout.leftMargin: Theme.gapXL
            Layout.rightMargin: Theme.gapXL
            Layout.topMargin: Theme.gapM
            Layout.bottomMargin: Theme.gapM
            onCrumbChosen: (path) => pane.crumbChosen(path)
        }
        Divider {}
        Item {
            id: middle
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        Divider {}
        PaneActionBar {
            id: bar
            Layout.fillWidth: true
            onTriggered: pane.actionTriggered()
            onSecondaryTriggered: pane.secondaryActionTriggered()
        }
    }
}
