import QtQuick

// What a row or cell of a file list may ask of the list it is in, and what it needs to know of
// it. A separate object, so that the rows need not know the list's own type.
QtObject {
    // "file": entries drag out as file URLs; "remote": as their phone path in plain text; "": not at all.
    property string dragKind: ""
    // The folder a drag of phone entries hovers over.
    property string dropTargetId: ""
    // Where context menus are placed, and what takes the keyboard on a click.
    property Item area

    signal toggled(string entryId)
    signal rangeSelected(string entryId)
    signal opened(string entryId, bool isDirectory)
    // `x` and `y` in the area's coordinates.
    signal contextRequested(string entryId, bool isDirectory, string name, real x, real y)
    signal dragStarted(string entryId)
}
