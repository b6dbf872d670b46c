import QtQuick

// The dimmed layer under every dialog, over the rest of the window.
Rectangle {
    color: Theme.backdrop
}
