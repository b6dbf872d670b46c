import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A pane's transfer button, an optional quieter second action beside it, and the selection
// summary or a hint.
Rectangle {
    id: bar
    property string title
    property string systemImage
    property int selectionCount: 0
    property string selectionSize
    property bool actionEnabled: false
    property string hint
    // The second action (a sync); no title, no button.
    property string secondaryTitle
    property string secondarySymbol
    property bool secondaryEnabled: false
    property string secondaryHint
    signal triggered()
    signal secondaryTriggered()
    implicitHeight: Theme.actionBarHeight
    color: Theme.barMaterial

    // Where the second button's words would crowd out the selection summary (a pane dragged
    // narrow), it keeps only its symbol; its tooltip still names it.
    readonly property bool compact: secondaryTitle.length > 0
        && width < 24 + actionButton.implicitWidth + 10 + secondaryButton.leftPadding + secondaryButton.icon.width
                   + secondaryButton.spacing + secondaryWords.advanceWidth + secondaryButton.rightPadding
                   + 10 + 6 + 10 + summaryRoom.advanceWidth
    TextMetrics {
        id: secondaryWords
        font: secondaryButton.font
        text: bar.secondaryTitle
    }
    TextMetrics {
        id: summaryRoom
        font.pixelSize: Theme.caption
        font.family: Theme.fontFamily
        text: qsTr("已选 %1 项").arg("000")
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.gapXL
        anchors.rightMargin: Theme.gapXL
        spacing: Theme.gapL
        Button {
            id: actionButton
            objectName: "paneActionButton"
            text: bar.title
            icon.source: "image://symbol/" + bar.systemImage
            icon.color: "white"
            enabled: bar.actionEnabled
            palette.buttonText: "white"
            Layout.minimumWidth: implicitWidth
            background: Rectangle {
                implicitWidth: 96
                implicitHeight: Theme.buttonHeight
                radius: Theme.radiusL
                color: actionButton.down ? Qt.darker(Theme.accent, 1.15) : Theme.accent
                opacity: actionButton.enabled ? 1.0 : 0.4
            }
            ToolTip.visible: hovered
            ToolTip.text: bar.hint
            onClicked: bar.triggered()
        }
        Button {
            id: secondaryButton
            objectName: "paneSecondaryButton"
            visible: bar.secondaryTitle.length > 0
            text: bar.secondaryTitle
            display: bar.compact ? AbstractButton.IconOnly : AbstractButton.TextBesideIcon
            icon.source: "image://symbol/" + bar.secondarySymbol
            icon.color: Theme.accent
            icon.width: Theme.symbolL
            icon.height: Theme.symbolL
            enabled: bar.secondaryEnabled
            // Faded whole: its words and symbol keep the accent colour either way.
            opacity: enabled ? 1.0 : 0.4
            palette.buttonText: Theme.accent
            Layout.minimumWidth: implicitWidth
            Accessible.name: bar.secondaryTitle
            background: Rectangle {
                implicitWidth: Theme.buttonHeight
                implicitHeight: Theme.buttonHeight
                radius: Theme.radiusL
                color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, secondaryButton.down ? 0.18 : 0.08)
                border.width: Theme.hairline
                border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.35)
            }
            ToolTip.visible: hovered
            ToolTip.text: bar.compact ? bar.secondaryTitle + "\n" + bar.secondaryHint : bar.secondaryHint
            onClicked: bar.secondaryTriggered()
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 6
        }
        Text {
            visible: bar.selectionCount < 1
            text: bar.hint
            font.pixelSize: Theme.caption2
            color: Theme.secondary
            elide: Text.ElideRight
            Layout.maximumWidth: bar.width * 0.6
        }
        ColumnLayout {
            visible: bar.selectionCount >= 1
            spacing: 0
            Text {
                objectName: "selectionCount"
                Layout.alignment: Qt.AlignRight
                text: qsTr("已选 %n 项", "", bar.selectionCount)
                font.pixelSize: Theme.caption
                color: Theme.primary
            }
            Text {
                Layout.alignment: Qt.AlignRight
                objectName: "selectionSize"
                visible: bar.selectionSize.length > 0
                text: bar.selectionSize
                font.pixelSize: Theme.caption2
                color: Theme.secondary
            }
        }
    }
}
