import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The Faults screen's head: what the scan is doing or last found, the number of faults, and the
// scan and clear buttons (both wait while either runs). Clear only asks: the screen confirms.
KLCard {
    id: card
    required property AppStore store
    readonly property KLFaultsFeature faults: store.faults
    readonly property bool busy: faults.isScanningFaults || faults.isClearingFaults

    signal clearRequested()

    implicitHeight: summary.implicitHeight + 32

    ColumnLayout {
        id: summary
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    Layout.fillWidth: true
                    text: "MULTI-MODULE DIAGNOSTICS · VAG TP 2.0 + UDS"
                    font: Theme.system(10.5, Font.DemiBold, 1.4)
                    color: Theme.inkMedium
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "statusLine"
                    readonly property bool progress: card.faults.faultProgressText !== ""
                    Layout.fillWidth: true
                    text: progress ? card.faults.faultProgressText : card.faults.lastFaultScanSummary
                    textFormat: Text.PlainText
                    font: Theme.system(12.5, progress ? Font.DemiBold : Font.Normal)
                    color: progress ? Theme.hudIce : Theme.inkHigh
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            Text {
                objectName: "faultCount"
                text: String(card.faults.faultCodes.count)
                font: Theme.figure(32, Font.Normal)
                // None listed is green only when every module was read.
                color: card.faults.faultCodes.count > 0 ? Theme.redline
                       : card.faults.unreadModules.length > 0 ? Theme.warnAmber : Theme.okGreen
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            KLPlainButton {
                objectName: "scanButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 48
                enabled: !card.busy
                onClicked: card.store.startReadFaultCodes()
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 7
                        KLActivityIndicator {
                            visible: card.faults.isScanningFaults
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            tint: Theme.canvas
                        }
                        Icon {
                            visible: !card.faults.isScanningFaults
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "magnifyingglass"
                            size: 14
                            color: Theme.canvas
                        }
                        Text {
                            objectName: "scanLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: card.faults.isScanningFaults ? "Scanning..." : "Scan All Modules"
                            font: Theme.system(14, Font.DemiBold)
                            color: Theme.canvas
                        }
                    }
                }
                background: Rectangle {
                    radius: Theme.radiusSM
                    color: Theme.inkPrimary
                }
            }
            KLPlainButton {
                objectName: "clearButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 48
                enabled: !card.busy
                onClicked: card.clearRequested()
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 7
                        KLActivityIndicator {
                            visible: card.faults.isClearingFaults
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            tint: Theme.inkPrimary
                        }
                        Icon {
                            visible: !card.faults.isClearingFaults
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "trash"
                            size: 14
                            color: Theme.inkPrimary
                        }
                        Text {
                            objectName: "clearLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: card.faults.isClearingFaults ? "Clearing..." : "Clear All Modules"
                            font: Theme.system(14, Font.DemiBold)
                            color: Theme.inkPrimary
                        }
                    }
                }
                background: Rectangle {
                    radius: Theme.radiusSM
                    color: Ui.withOpacity(Theme.redline, 0.24)
                    border.width: 1
                    border.color: Ui.withOpacity(Theme.redline, 0.8)
                }
            }
        }
    }
}
