import QtQuick
import Zorvane

// A phone reached by address: for networks where phones cannot be found.
TextPromptDialog {
    id: dialog
    title: qsTr("按地址连接手机")
    confirmTitle: qsTr("连接")
    placeholder: qsTr("地址:端口")
    onAboutToShow: {
        text = ""
        errorText = ""
    }
    onConfirmed: {
        if (ViewModel.connectAddress(text))
            close()
        else
            errorText = qsTr("请按「地址:端口」填写，例如 192.168.1.20:8765")
    }
}
