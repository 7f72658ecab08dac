import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The quick map switch: the lock, cold-engine or applied-slot badge, MAP 1–4 sharing the row
// equally, and the MAP 5 lock button at its end.
ColumnLayout {
    id: quickSwitch
    required property KLMapFeature map
    signal slotClicked(int slot)
    signal immoClicked()

    // First rule that holds: immobilizer, cold-engine cap, then the applied slot's title.
    readonly property string badgeKind: map.isImmoActive ? "immo" : map.coldEngineCapped ? "cold" : "plain"

    spacing: 8

    KLMapSlotInfo {
        id: appliedInfo
        slot: quickSwitch.map.appliedMapSlot ?? 0
    }

    RowLayout {
        Layout.fillWidth: true
        Text {
            text: "QUICK MAP SWITCH"
            font: Theme.system(10.5, Font.DemiBold, 1.4)
            color: Theme.inkMedium
        }
        Item { Layout.fillWidth: true }
        KLCapsuleBadge {
            objectName: "immoBadge"
            visible: quickSwitch.badgeKind === "immo"
            text: quickSwitch.map.immoLockedBadgeText
            tint: Theme.redline
            fillOpacity: 0.16
            borderOpacity: 0.75
        }
        KLCapsuleBadge {
            objectName: "coldBadge"
            visible: quickSwitch.badgeKind === "cold"
            symbol: "thermometer.snowflake"
            text: "COLD <70°C · Capped to M2"
            tint: Theme.warnAmber
            borderOpacity: 0.65
        }
        Text {
            objectName: "plainBadge"
            visible: quickSwitch.badgeKind === "plain"
            text: appliedInfo.valid ? appliedInfo.title : "UDS 31 01 FD 01..04"
            textFormat: Text.PlainText
            maximumLineCount: 1
            font: Theme.mono(10, Font.Medium)
            color: Theme.inkLow
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        QuickSlotButton {
            slot: 1; tag: "V4"; map: quickSwitch.map
            Layout.fillWidth: true; Layout.preferredWidth: 1; Layout.preferredHeight: 44
            onClicked: quickSwitch.slotClicked(1)
        }
        QuickSlotButton {
            slot: 2; tag: "GHOST"; map: quickSwitch.map
            Layout.fillWidth: true; Layout.preferredWidth: 1; Layout.preferredHeight: 44
            onClicked: quickSwitch.slotClicked(2)
        }
        QuickSlotButton {
            slot: 3; tag: "FLAME"; map: quickSwitch.map
            Layout.fillWidth: true; Layout.preferredWidth: 1; Layout.preferredHeight: 44
            onClicked: quickSwitch.slotClicked(3)
        }
        QuickSlotButton {
            slot: 4; tag: "BEAST"; map: quickSwitch.map
            Layout.fillWidth: true; Layout.preferredWidth: 1; Layout.preferredHeight: 44
            onClicked: quickSwitch.slotClicked(4)
        }
        ImmoButton {
            map: quickSwitch.map
            Layout.preferredWidth: 48
            Layout.preferredHeight: 44
            onClicked: quickSwitch.immoClicked()
        }
    }
}
