import QtQuick
import Kylith.Ui

// MAP 5 on the quick switch: red while the lock is on (a tap unlocks), amber-edged while it may
// be armed (a tap goes to the Map tab to arm it), dimmed and disabled otherwise.
KLPlainButton {
    id: button
    required property KLMapFeature map
    readonly property bool locked: map.isImmoActive

    objectName: "immoButton"
    enabled: locked || map.canArmImmoLock
    disabledOpacity: 0.45
    contentItem: Item {
        Column {
            anchors.centerIn: parent
            spacing: 2
            Icon {
                objectName: "immoSymbol"
                anchors.horizontalCenter: parent.horizontalCenter
                symbol: "lock.shield.fill"
                size: 13
                font.bold: true
                color: button.locked ? Theme.inkPrimary : button.map.canArmImmoLock ? Theme.warnAmber : Theme.inkLow
            }
            Text {
                objectName: "immoText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: button.locked ? "IMMO" : "M5"
                font: Theme.system(8.5, Font.DemiBold, 0.6)
                color: button.locked ? Ui.withOpacity(Theme.inkPrimary, 0.9) : Theme.inkLow
            }
        }
    }
    background: KLCard {
        objectName: "immoBackground"
        radius: Theme.radiusSM
        color: button.locked ? Theme.redline : Theme.surface
        border.color: button.locked ? Theme.redline
                      : button.map.canArmImmoLock ? Ui.withOpacity(Theme.warnAmber, 0.65)
                      : Theme.hairlineLight
    }
}
