import QtQuick
import Kylith.Ui

// One driving map on the quick switch: its short code over its nickname, filled when applied
// (red for the hot maps, MAP 3 and MAP 4).
KLPlainButton {
    id: button
    required property KLMapFeature map
    required property int slot
    required property string tag

    readonly property bool hot: slot >= 3
    readonly property bool active: map.appliedMapSlot === slot
    readonly property color fill: active ? (hot ? Theme.redline : Theme.inkPrimary) : Theme.surface
    readonly property color codeInk: active ? (hot ? Theme.inkPrimary : Theme.canvas)
                                            : (hot ? Theme.redline : Theme.inkPrimary)
    readonly property color tagInk: active ? (hot ? Ui.withOpacity(Theme.inkPrimary, 0.85)
                                                  : Ui.withOpacity(Theme.canvas, 0.75))
                                           : Theme.inkLow

    objectName: "slotButton" + slot
    enabled: !map.isSwitchingMap

    KLMapSlotInfo {
        id: info
        slot: button.slot
    }

    contentItem: Item {
        Column {
            anchors.centerIn: parent
            spacing: 2
            Text {
                objectName: "code"
                anchors.horizontalCenter: parent.horizontalCenter
                text: info.shortCode
                font: Theme.mono(14, Font.Bold)
                color: button.codeInk
            }
            Text {
                objectName: "tag"
                anchors.horizontalCenter: parent.horizontalCenter
                text: button.tag
                font: Theme.system(8.5, Font.DemiBold, 0.6)
                color: button.tagInk
            }
        }
    }
    background: KLCard {
        radius: Theme.radiusSM
        color: button.fill
        border.color: button.active ? button.fill : Theme.hairline
    }
}
