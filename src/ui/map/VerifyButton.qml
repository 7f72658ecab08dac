import QtQuick
import Kylith.Ui

// Asks for a fresh zero-rpm check, showing the engine speed and road speed it would confirm.
// Never disabled: a check may run beside a map operation.
KLPlainButton {
    id: button
    required property KLLiveFeature live

    objectName: "verifyButton"
    background: KLCard {
        radius: Theme.radiusSM
        border.color: Theme.hairlineLight
    }
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "arrow.clockwise"
                size: 11
                color: Theme.inkHigh
            }
            Text {
                objectName: "verifyText"
                anchors.verticalCenter: parent.verticalCenter
                text: "Verify 0 RPM / 0 km/h Dadu (" + Ui.truncated(button.live.rpm) + " RPM · "
                      + Ui.truncated(button.live.speedKmh) + " km/h)"
                font: Theme.mono(10.5, Font.DemiBold)
                color: Theme.inkHigh
            }
        }
    }
}
