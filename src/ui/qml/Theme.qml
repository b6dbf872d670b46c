pragma Singleton
import QtQuick

// The window's colours and text sizes in one place.
QtObject {
    readonly property color accent: "#2f7cf6"
    readonly property color primary: "#1d1d1f"
    readonly property color secondary: "#6e6e73"
    readonly property color tertiary: "#a1a1a6"
    readonly property color red: "#e5484d"
    readonly property color orange: "#f08c00"
    readonly property color green: "#2fb344"
    readonly property color gray: "#8e8e93"
    readonly property color windowBackground: "#f5f5f7"
    readonly property color barMaterial: "#ececef"
    readonly property color divider: "#d2d2d7"
    // Under a card or a sheet, over the rest of the window.
    readonly property color backdrop: Qt.rgba(0, 0, 0, 0.2)
    readonly property color cardMaterial: Qt.rgba(0.98, 0.98, 0.99, 0.96)
    readonly property color cardOutline: Qt.rgba(0, 0, 0, 0.12)

    readonly property int headline: 13
    readonly property int subheadline: 12
    readonly property int callout: 12
    readonly property int caption: 11
    readonly property int caption2: 10

    // Spacing between the parts of a row or a column.
    readonly property int gapSmall: 6
    readonly property int gapLarge: 10

    // Dialogs: the card, its widths, and the pairing sheet.
    readonly property int cardRadius: 12
    readonly property int cardPadding: 20
    readonly property int cardSpacing: 14
    readonly property int cardWidth: 280
    readonly property int messageWidth: 300
    readonly property int wideCardWidth: 320
    readonly property int fieldWidth: 260
    readonly property int sheetWidth: 380
    readonly property int sheetPadding: 24
    readonly property int codeFieldWidth: 180
    readonly property int codeSize: 24
    readonly property int symbolLarge: 16
    readonly property int menuSymbol: 14

    readonly property string fontFamily: "Noto Sans CJK SC"
}
