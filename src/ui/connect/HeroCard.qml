import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The link at a glance: the adapter's name or state, what the link has verified, Disconnect,
// and the battery, transport and ECU slot read-outs.
KLCard {
    id: card
    required property AppStore store
    readonly property KLConnectionFeature connection: store.connection
    readonly property KLLiveFeature live: store.live
    readonly property KLMapFeature map: store.map

    objectName: "hero"
    Layout.fillWidth: true
    Layout.preferredHeight: hero.implicitHeight + 32

    ColumnLayout {
        id: hero
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 14
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    objectName: "heroTitle"
                    Layout.fillWidth: true
                    text: card.connection.isConnected ? card.connection.connectedName
                          : card.connection.isConnecting ? "Initializing VCI..." : "Adapter Disconnected"
                    textFormat: Text.PlainText
                    font: Theme.system(22)
                    fontSizeMode: Text.HorizontalFit
                    minimumPointSize: Theme.fontPoints(22 * 0.75)
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: Theme.inkPrimary
                }
                LinkStatusLine {
                    Layout.fillWidth: true
                    connection: card.connection
                }
            }
            KLPlainButton {
                objectName: "disconnectButton"
                visible: card.connection.isConnected
                Layout.preferredHeight: 36
                leftPadding: 12
                rightPadding: 12
                background: Rectangle {
                    radius: Theme.radiusSM
                    color: Ui.withOpacity(Theme.redline, 0.2)
                    border.width: 1
                    border.color: Ui.withOpacity(Theme.redline, 0.7)
                }
                contentItem: Text {
                    text: "Disconnect"
                    verticalAlignment: Text.AlignVCenter
                    font: Theme.system(12.5, Font.DemiBold)
                    color: Theme.inkPrimary
                }
                onClicked: card.store.disconnectAdapter()
            }
            KLActivityIndicator {
                objectName: "connectingIndicator"
                visible: !card.connection.isConnected && card.connection.isConnecting
                tint: Theme.inkPrimary
            }
        }
        KLTechnicalTriptych {
            objectName: "heroTriptych"
            Layout.fillWidth: true
            items: [
                { value: card.live.batteryVolts > 1.0 ? Ui.fixed(card.live.batteryVolts, 1) : "—",
                  unit: "V", caption: "Battery",
                  accent: card.live.batteryVolts >= 12.0 ? Theme.okGreen : Theme.inkPrimary },
                { value: card.connection.connectedKind, unit: "", caption: "Transport",
                  accent: card.connection.isConnected ? Theme.hudIce : Theme.inkMedium },
                { value: card.map.activeMapBadge, unit: "", caption: "ECU Slot",
                  accent: card.map.appliedMapSlot === 3 ? Theme.redline : Theme.inkPrimary }
            ]
        }
    }
}
