import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kylith.Ui

// The Wi-Fi TCP adapter's address, as typed into the store, and Link.
ColumnLayout {
    id: form
    required property AppStore store
    readonly property KLConnectionFeature connection: store.connection

    Layout.fillWidth: true
    spacing: 12

    KLSectionHeader {
        Layout.fillWidth: true
        title: "Wi-Fi TCP Adapter"
        trailing: "192.168.0.10:35000"
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        TextField {
            objectName: "hostField"
            Layout.fillWidth: true
            Layout.preferredHeight: 46
            leftPadding: 12
            rightPadding: 12
            placeholderText: "192.168.0.10"
            placeholderTextColor: Theme.inkLow
            text: form.connection.wifiHost
            inputMethodHints: Qt.ImhFormattedNumbersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            font: Theme.mono(14)
            color: Theme.inkPrimary
            selectionColor: Theme.hudIce
            background: KLCard { radius: Theme.radiusSM }
            onTextEdited: form.connection.wifiHost = text
        }
        TextField {
            objectName: "portField"
            Layout.preferredWidth: 84
            Layout.preferredHeight: 46
            horizontalAlignment: TextInput.AlignHCenter
            placeholderText: "35000"
            placeholderTextColor: Theme.inkLow
            text: form.connection.wifiPort
            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
            font: Theme.mono(14)
            color: Theme.inkPrimary
            selectionColor: Theme.hudIce
            background: KLCard { radius: Theme.radiusSM }
            onTextEdited: form.connection.wifiPort = text
        }
        KLPlainButton {
            objectName: "linkButton"
            enabled: !form.connection.isConnecting
            Layout.preferredWidth: 72
            Layout.preferredHeight: 46
            background: KLCard {
                radius: Theme.radiusSM
                color: Theme.frosted
            }
            contentItem: Text {
                text: "Link"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font: Theme.system(14, Font.DemiBold)
                color: Theme.inkPrimary
            }
            onClicked: form.store.connectWifi()
        }
    }
}
