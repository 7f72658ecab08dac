import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// One BLE device, under a hairline from the one above: a dot that says whether it is a known OBD
// adapter, its name and what it matched, its signal strength. A tap links to it.
ColumnLayout {
    id: cell
    required property AppStore store
    required property discoveredDevice record
    required property int index
    readonly property KLConnectionFeature connection: store.connection

    Layout.fillWidth: true
    spacing: 0
    Rectangle {
        visible: cell.index > 0
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Theme.hairlineLight
    }
    KLPlainButton {
        objectName: "deviceRow"
        enabled: !cell.connection.isConnecting
        Layout.fillWidth: true
        topPadding: 12
        bottomPadding: 12
        background: Item {}
        contentItem: RowLayout {
            spacing: 12
            Rectangle {
                objectName: "deviceDot"
                width: 7
                height: 7
                radius: 3.5
                color: cell.record.isKnownObd ? Theme.okGreen : Theme.inkLow
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "deviceName"
                    Layout.fillWidth: true
                    text: cell.record.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Theme.system(15, Font.Medium)
                    color: Theme.inkPrimary
                }
                Text {
                    objectName: "deviceHint"
                    Layout.fillWidth: true
                    text: cell.record.isKnownObd ? cell.record.matchedHint + " · Ready" : "BLE Peripheral"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Theme.system(11.5)
                    color: cell.record.isKnownObd ? Theme.okGreen : Theme.inkMedium
                }
            }
            Text {
                objectName: "deviceRssi"
                text: cell.record.rssi + " dBm"
                font: Theme.mono(11.5)
                color: Theme.inkMedium
            }
            Icon {
                symbol: "chevron.right"
                size: 12
                color: Theme.inkLow
            }
        }
        onClicked: cell.store.connectBle(cell.record)
    }
}
