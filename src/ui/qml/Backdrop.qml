import QtQuick

// The dimmed layer a card is shown on, over the whole of its parent: a click beside the card
// dismisses it, clicks on the card stay on the card. The card is declared as its child.
Rectangle {
    id: backdrop
    property Item card
    signal dismissed()
    anchors.fill: parent
    color: Theme.backdrop

    MouseArea {
        anchors.fill: parent
        onClicked: backdrop.dismissed()
    }
    MouseArea {
        anchors.fill: backdrop.card
    }
}
