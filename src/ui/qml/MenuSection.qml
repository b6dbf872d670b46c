import QtQuick
import QtQuick.Controls
import QtQml.Models

// Menu items made from a model (one per row), kept in `menu` right after the item `after`, in
// the model's order, as the model changes.
Instantiator {
    id: section
    required property Menu menu
    required property Item after

    function firstIndex() {
        for (let i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i) === after)
                return i + 1
        }
        return menu.count
    }
    onObjectAdded: (index, object) => menu.insertItem(firstIndex() + index, object)
    onObjectRemoved: (index, object) => menu.removeItem(object)
}
