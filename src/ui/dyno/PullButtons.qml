import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// Arm a pull, or finish and compute the one armed or recording; and reset. Never disabled.
RowLayout {
    id: buttons
    required property AppStore store
    readonly property int stateKind: store.dyno.dynoState.kind
    readonly property bool pulling: stateKind === 1 || stateKind === 2 // armed or recording

    spacing: 10
    KLPlainButton {
        objectName: "primaryButton"
        Layout.fillWidth: true
        Layout.preferredHeight: 50
        onClicked: buttons.pulling ? buttons.store.stopAndComputeDynoPull() : buttons.store.armDynoPull()
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 8
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: buttons.pulling ? "stop.fill" : "flame.fill"
                    size: buttons.pulling ? 13 : 14
                    color: buttons.pulling ? Theme.canvas : Theme.inkPrimary
                }
                Text {
                    objectName: "primaryLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: buttons.pulling ? "Finish & Compute Pull" : "Arm 3rd-Gear Pull"
                    font: Theme.system(15, Font.DemiBold)
                    color: buttons.pulling ? Theme.canvas : Theme.inkPrimary
                }
            }
        }
        background: Rectangle {
            objectName: "primaryFill"
            radius: Theme.radiusSM
            color: buttons.pulling ? Theme.inkPrimary : Theme.redline
        }
    }
    KLPlainButton {
        objectName: "resetButton"
        Layout.preferredWidth: 78
        Layout.preferredHeight: 50
        onClicked: buttons.store.resetDyno()
        contentItem: Text {
            text: "Reset"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font: Theme.system(14, Font.DemiBold)
            color: Theme.inkHigh
        }
        background: KLCard {
            radius: Theme.radiusSM
        }
    }
}
