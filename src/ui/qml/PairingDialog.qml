import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zorvane

// The 6-digit code the phone shows, asked for while the phone demands pairing. Only the length
// of the code trimmed of spaces and tabs gates "连接"; the phone decides the rest. It follows
// the view model's pairing request, and closing it cancels that request.
CardDialog {
    id: dialog
    // The request on display: a new one (the phone asked again) starts with an empty field.
    property string promptId: ""
    // While the phone checks a code, a second one is not sent.
    property bool checking: false
    readonly property string trimmedCode: field.text.replace(/^[ \t]+|[ \t]+$/g, "")

    closePolicy: Popup.CloseOnEscape
    cardColor: Theme.windowBackground
    padding: Theme.sheetPadding
    contentWidth: Theme.sheetWidth - 2 * Theme.sheetPadding
    onAboutToShow: field.text = ""
    onClosed: {
        promptId = ""
        if (ViewModel.pairingPrompt.open)
            ViewModel.cancelPairing()
    }

    function follow() {
        const prompt = ViewModel.pairingPrompt
        if (!prompt.open) {
            close()
            return
        }
        if (opened && prompt.id !== promptId) {
            field.text = ""
            field.forceActiveFocus()
        }
        promptId = prompt.id
        open()
    }
    function submit() {
        if (trimmedCode.length < 6 || checking)
            return
        checking = true
        ViewModel.sendPairingCode(trimmedCode).then(() => dialog.checking = false)
    }
    Connections {
        target: ViewModel
        function onPairingPromptChanged() { dialog.follow() }
    }

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: Theme.gapS
        Symbol { name: "lock.shield"; size: Theme.symbolL }
        DialogTitle { text: qsTr("需要配对") }
    }
    Text {
        Layout.fillWidth: true
        text: qsTr("「%1」要求确认是你本人的 PC。请输入手机 App「连接管理」里显示的 6 位配对码。")
                  .arg(ViewModel.pairingPrompt.deviceName)
        font.pixelSize: Theme.callout
        color: Theme.secondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    TextField {
        id: field
        objectName: "pairingCodeField"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: Theme.codeFieldWidth
        placeholderText: qsTr("6 位配对码")
        font.family: "monospace"
        font.pixelSize: Theme.codeSize
        font.weight: Font.DemiBold
        horizontalAlignment: TextInput.AlignHCenter
        focus: true
        onAccepted: dialog.submit()
    }
    Text {
        objectName: "pairingError"
        visible: text.length > 0
        Layout.fillWidth: true
        text: ViewModel.pairingError
        font.pixelSize: Theme.callout
        color: Theme.red
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: Theme.gapL
        Button {
            text: qsTr("取消")
            onClicked: dialog.close()
        }
        Button {
            objectName: "pairingConnectButton"
            text: qsTr("连接")
            highlighted: true
            enabled: dialog.trimmedCode.length >= 6 && !dialog.checking
            onClicked: dialog.submit()
        }
    }
}
