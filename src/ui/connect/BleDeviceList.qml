import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The Bluetooth LE adapters: the scan and filter buttons, what to do while nothing is found,
// and the devices the filter lets through, best first.
ColumnLayout {
    id: section
    required property AppStore store
    readonly property KLConnectionFeature connection: store.connection

    Layout.fillWidth: true
    spacing: 12

    KLSectionHeader {
        objectName: "bleHeader"
        Layout.fillWidth: true
        title: "Bluetooth LE · vLinker MC+ & ELM327"
        trailing: section.connection.bluetoothReady ? "BLE 5.0 ON" : "CHECK BT"
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        KLPlainButton {
            id: scan
            objectName: "scanButton"
            readonly property bool scanning: section.connection.isScanningBle
            enabled: section.connection.bluetoothReady && !section.connection.isConnecting
            Layout.fillWidth: true
            Layout.preferredHeight: 46
            background: Rectangle {
                radius: Theme.radiusSM
                color: scan.scanning ? Theme.redline : Theme.inkPrimary
            }
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: scan.scanning ? "stop.circle.fill" : "dot.radiowaves.left.and.right"
                        size: 14
                        color: scan.scanning ? Theme.inkPrimary : Theme.canvas
                    }
                    Text {
                        objectName: "scanText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: scan.scanning ? "Stop BLE Scan" : "Scan vLinker / ELM BLE"
                        font: Theme.system(14, Font.DemiBold)
                        color: scan.scanning ? Theme.inkPrimary : Theme.canvas
                    }
                }
            }
            onClicked: section.store.toggleBleScan()
        }
        KLPlainButton {
            objectName: "filterButton"
            Layout.preferredHeight: 46
            leftPadding: 12
            rightPadding: 12
            background: KLCard { radius: Theme.radiusSM }
            contentItem: Text {
                objectName: "filterText"
                text: section.connection.showAllBleDevices ? "All BLE" : "OBD Only"
                verticalAlignment: Text.AlignVCenter
                font: Theme.system(12, Font.DemiBold)
                color: Theme.inkHigh
            }
            onClicked: {
                Ui.hapticTap()
                section.connection.showAllBleDevices = !section.connection.showAllBleDevices
            }
        }
    }
    RowLayout {
        objectName: "emptyDevices"
        visible: shown.count === 0
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        spacing: 12
        Icon {
            objectName: "emptyIcon"
            symbol: section.connection.isScanningBle ? "rays" : "antenna.radiowaves.left.and.right"
            size: 16
            color: Theme.inkMedium
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "emptyText"
                Layout.fillWidth: true
                text: section.connection.isScanningBle ? "Listening for vLinker MC+ / IOS-Vlink / ELM327..."
                                                       : "Plug Vgate vLinker MC+ into OBD-II port and tap Scan"
                wrapMode: Text.Wrap
                font: Theme.system(13.5, Font.Medium)
                color: Theme.inkHigh
            }
            Text {
                Layout.fillWidth: true
                text: "GATT Profiles: 18F0/2AF0/2AF1 · FFF0/FFF1/FFF2 · FFE0/FFE1 · NUS · ISSC"
                wrapMode: Text.Wrap
                font: Theme.mono(10.5, Font.Normal)
                color: Theme.inkLow
            }
        }
    }
    ColumnLayout {
        visible: shown.count > 0
        Layout.fillWidth: true
        spacing: 0
        Repeater {
            model: KLDeviceFilter {
                id: shown
                model: section.connection.discoveredDevices
                showAll: section.connection.showAllBleDevices
            }
            // Qt 6.4's qmllint takes the section's id inside a delegate for an unknown name.
            // qmllint disable unqualified
            BleDeviceRow { store: section.store }
            // qmllint enable unqualified
        }
    }
}
