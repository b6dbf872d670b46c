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
    readonly property int body: 13
    readonly property int title: 14

    // Spacing between the parts of a row or a column, and margins and paddings: one scale.
    readonly property int gapXXS: 2
    readonly property int gapXS: 4
    readonly property int gapS: 6
    readonly property int gapM: 8
    readonly property int gapL: 10
    readonly property int gapXL: 12
    readonly property int gapXXL: 14
    // Between the window's edge and the header's content.
    readonly property int windowInset: 16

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

    // Symbols: on small buttons, in menus, beside a row's name, beside a title.
    readonly property int symbolS: 12
    readonly property int symbolButton: 13
    readonly property int symbolM: 14
    readonly property int symbolRow: 15
    readonly property int symbolL: 16

    // Lines, corners and the heights of the window's parts.
    readonly property int hairline: 1
    readonly property int radiusS: 5
    readonly property int radiusM: 6
    readonly property int radiusL: 7
    readonly property int radiusXL: 8
    readonly property int radiusXXL: 10
    readonly property int compactHeight: 22
    readonly property int buttonHeight: 32
    readonly property int paneHeaderHeight: 38
    readonly property int rowHeight: 42
    readonly property int actionBarHeight: 48
    readonly property int cellHeight: 154
    readonly property int taskListHeight: 150
    readonly property int entryMenuWidth: 180
    readonly property int menuWidth: 300
    readonly property int wideMenuWidth: 320
    readonly property int windowMinimumWidth: 980
    readonly property int windowMinimumHeight: 600
    readonly property int tooltipDelay: 600

    readonly property string fontFamily: "Noto Sans CJK SC"
}
