import QtQuick
import Zorvane
import QtQuick.Controls
import QtQuick.Layouts

// One transfer: its direction, name, state and progress, and why it failed.
Rectangle {
    id: row
    required property var task

    readonly property color statusColor: {
        switch (task.statusName) {
        case "running": return Theme.accent
        case "success": return Theme.green
        case "failed": return Theme.red
        default: return Theme.secondary
        }
    }

    implicitHeight: content.implicitHeight + 16
    radius: Theme.radiusXL
    color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.05)

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: Theme.gapM
        spacing: Theme.gapL
        Item {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Symbol {
                anchors.centerIn: parent
                name: row.task.isPull ? "arrow.down.circle" : "arrow.up.circle"
                size: Theme.symbolRow
                color: row.statusColor
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.gapXS
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.gapS
                Text {
                    text: row.task.name
                    font.pixelSize: Theme.callout
                    color: Theme.primary
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    Layout.maximumWidth: row.width * 0.55
                }
                Text {
                    text: row.task.directionText
                    font.pixelSize: Theme.caption2
                    color: Theme.secondary
                }
                Text {
                    visible: row.task.note.length > 0
                    text: row.task.note
                    font.pixelSize: Theme.caption2
                    color: Theme.secondary
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
                // What it is doing before bytes move ("比较中…"), else how far it is.
                Text {
                    objectName: "percent"
                    visible: row.task.stage.length > 0 || row.task.statusName === "running"
                    text: row.task.stage.length > 0 ? row.task.stage
                        : qsTr("%1%").arg(Math.round(row.task.progress * 100))
                    font.pixelSize: Theme.caption
                    color: Theme.secondary
                }
                IconButton {
                    objectName: "cancelTask"
                    visible: row.task.statusName === "waiting" || row.task.statusName === "running"
                    symbol: "xmark.circle"
                    symbolSize: Theme.symbolButton
                    implicitHeight: 18
                    tip: qsTr("取消")
                    onClicked: ViewModel.cancelTask(row.task.id)
                }
                Symbol {
                    visible: row.task.statusName === "failed" || row.task.statusName === "success"
                    name: row.task.statusName === "failed" ? "exclamationmark.circle.fill" : "checkmark.circle.fill"
                    color: row.task.statusName === "failed" ? Theme.red : Theme.green
                    size: Theme.symbolButton
                }
            }
            ProgressBar {
                id: bar
                Layout.fillWidth: true
                value: row.task.progress
                contentItem: Item {
                    implicitHeight: 4
                    Rectangle {
                        width: bar.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: row.statusColor
                    }
                }
                background: Rectangle {
                    implicitHeight: 4
                    radius: 2
                    color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08)
                }
            }
            Text {
                objectName: "summary"
                visible: row.task.statusName === "success" && row.task.summary.length > 0
                Layout.fillWidth: true
                text: row.task.summary
                font.pixelSize: Theme.caption2
                color: Theme.secondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            RowLayout {
                visible: row.task.statusName === "failed"
                Layout.fillWidth: true
                spacing: Theme.gapM
                Text {
                    Layout.fillWidth: true
                    text: row.task.failureMessage
                    font.pixelSize: Theme.caption2
                    color: Theme.red
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                // What the failed transfer offers instead ("继续" sends only what is still missing).
                Button {
                    id: followUp
                    objectName: "followUpButton"
                    visible: row.task.followUpTitle.length > 0
                    Layout.alignment: Qt.AlignTop
                    text: row.task.followUpTitle
                    font.pixelSize: Theme.caption
                    palette.buttonText: Theme.accent
                    topPadding: Theme.gapXXS
                    bottomPadding: Theme.gapXXS
                    leftPadding: Theme.gapL
                    rightPadding: Theme.gapL
                    // Small, so a failed row grows by no more than a line.
                    background: Rectangle {
                        implicitHeight: 20
                        radius: Theme.radiusS
                        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, followUp.down ? 0.18 : 0.08)
                        border.width: Theme.hairline
                        border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.35)
                    }
                    onClicked: ViewModel.followUpTask(row.task.id)
                }
            }
        }
    }
}
