import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// Hands map switching back to the cruise-control stalk; green while the stalk has it.
KLPlainButton {
    id: card
    required property KLMapFeature map
    readonly property bool wheel: map.controlSource === 0 // the steering wheel's stalk

    objectName: "stalkCard"
    enabled: !map.isSwitchingMap
    padding: 14
    background: KLCard {
        objectName: "stalkBackground"
        border.width: 1.2
        border.color: card.wheel ? Ui.withOpacity(Theme.okGreen, 0.75) : Theme.hairline
    }
    contentItem: RowLayout {
        spacing: 14
        Rectangle {
            Layout.preferredWidth: 38
            Layout.preferredHeight: 38
            radius: Theme.radiusSM
            color: Theme.surfaceRaised
            Icon {
                objectName: "stalkIcon"
                anchors.centerIn: parent
                symbol: "steeringwheel"
                size: 18
                font.weight: Font.DemiBold
                color: card.wheel ? Theme.okGreen : Theme.inkPrimary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: "Return to Cruise Stalk (Tempomat)"
                wrapMode: Text.Wrap
                font: Theme.system(15, Font.DemiBold)
                color: Theme.inkPrimary
            }
            Text {
                Layout.fillWidth: true
                text: "Hand over live switching to Audi Tempomat RES+ / SET- stalk (MAP 0)"
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: Theme.system(12)
                color: Theme.inkMedium
            }
        }
        Text {
            text: "FD 00"
            font: Theme.mono(11, Font.DemiBold)
            color: Theme.inkMedium
        }
    }
}
