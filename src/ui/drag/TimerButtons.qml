import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// Arm (or re-arm) the timer, and reset it; never disabled.
RowLayout {
    id: buttons
    required property AppStore store

    spacing: 10
    KLPlainButton {
        objectName: "armButton"
        Layout.fillWidth: true
        Layout.preferredHeight: 50
        onClicked: buttons.store.armDragTimer()
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 8
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "stopwatch.fill"
                    size: 14
                    color: Theme.inkPrimary
                }
                Text {
                    objectName: "armLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: buttons.store.drag.dragState.kind === 0 ? "Arm Auto-Start Timer" : "Re-Arm Timer"
                    font: Theme.system(15, Font.DemiBold)
                    color: Theme.inkPrimary
                }
            }
        }
        background: Rectangle {
            radius: Theme.radiusSM
            color: Theme.redline
        }
    }
    KLPlainButton {
        objectName: "resetButton"
        Layout.preferredWidth: 78
        Layout.preferredHeight: 50
        onClicked: buttons.store.resetDragTimer()
        contentItem: Text {
            text: "Reset"
            font: Theme.system(14, Font.DemiBold)
            color: Theme.inkHigh
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: KLCard {
            radius: Theme.radiusSM
        }
    }
}
