import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The vehicle profile and the app's updates: the profile's mass and units on a button that
// asks for the profile sheet, Check Updates, and the update check's status line.
ColumnLayout {
    id: card
    required property AppStore store
    readonly property KLUpdateFeature update: store.update
    readonly property dynoParams params: store.dyno.dynoParams
    readonly property string integerMass: Ui.truncated(params.massKg)
    signal profileRequested()

    Layout.fillWidth: true
    spacing: 10

    KLSectionHeader {
        objectName: "vehicleHeader"
        Layout.fillWidth: true
        title: "Vehicle Profile & App Updates"
        trailing: card.integerMass + " KG · " + card.params.engineType.toUpperCase()
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        KLPlainButton {
            objectName: "vehicleButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            background: KLCard { radius: Theme.radiusSM }
            contentItem: Item {
                // A huge mass elides inside the button rather than running past it.
                RowLayout {
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 8)
                    spacing: 7
                    Icon {
                        symbol: "car.fill"
                        size: 13
                        color: Theme.inkPrimary
                    }
                    Text {
                        objectName: "vehicleText"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        elide: Text.ElideRight
                        text: card.integerMass + " kg · " + card.params.powerUnit + "/" + card.params.torqueUnit
                        textFormat: Text.PlainText
                        font: Theme.system(13, Font.DemiBold)
                        color: Theme.inkPrimary
                    }
                }
            }
            onClicked: {
                Ui.hapticTap()
                card.profileRequested()
            }
        }
        KLPlainButton {
            objectName: "checkUpdatesButton"
            enabled: !card.update.isCheckingUpdate
            Layout.preferredHeight: 44
            leftPadding: 12
            rightPadding: 12
            background: KLCard {
                radius: Theme.radiusSM
                color: Theme.surfaceRaised
            }
            contentItem: Row {
                spacing: 6
                KLActivityIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.update.isCheckingUpdate
                    width: 14
                    height: 14
                    tint: Theme.inkPrimary
                }
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !card.update.isCheckingUpdate
                    symbol: "arrow.triangle.2.circlepath"
                    size: 12.5
                    color: Theme.inkHigh
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Check Updates"
                    font: Theme.system(12.5, Font.DemiBold)
                    color: Theme.inkHigh
                }
            }
            onClicked: {
                Ui.hapticTap()
                card.store.startCheckForUpdates(true)
            }
        }
    }
    Text {
        objectName: "updateStatus"
        Layout.fillWidth: true
        text: card.update.updateStatusText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.mono(10.5)
        color: Theme.inkLow
    }
}
