import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The card on top of the Map tab: the map the ECU reports (or the lock), its badges, the Read
// button and the status line of the last read or switch.
KLCard {
    id: card
    required property KLMapFeature map
    signal readRequested()

    readonly property bool immo: map.isImmoActive
    // The slot number, or null before the ECU has reported one.
    readonly property var applied: map.appliedMapSlot

    objectName: "mapHeader"
    implicitHeight: header.implicitHeight + 32
    border.width: immo ? 1.5 : 1
    border.color: immo ? Ui.withOpacity(Theme.redline, 0.85) : Theme.hairline

    KLMapSlotInfo {
        id: appliedInfo
        slot: card.applied ?? 0
    }

    ColumnLayout {
        id: header
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 4
                Text {
                    objectName: "headerCaption"
                    text: card.immo ? "SECURITY IMMOBILIZER" : "ACTIVE CALIBRATION"
                    font: Theme.system(10.5, Font.DemiBold, 1.6)
                    color: card.immo ? Theme.warnAmber : Theme.inkMedium
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    Text {
                        objectName: "headerFigure"
                        Layout.alignment: Qt.AlignBaseline
                        text: card.immo ? "LOCKED" : card.applied === null ? "STANDBY" : "MAP " + card.applied
                        font: Theme.figure(38, Font.Normal)
                        // By the slot alone, the lock's MAP 5 included.
                        color: card.applied === null || card.applied < 3 ? Theme.inkPrimary : Theme.redline
                    }
                    Text {
                        objectName: "headerSubtitle"
                        visible: text !== ""
                        Layout.alignment: Qt.AlignBaseline
                        Layout.fillWidth: true
                        text: card.immo ? "NO-START" : appliedInfo.title
                        textFormat: Text.PlainText
                        font: card.immo ? Theme.mono(13, Font.Bold) : Theme.system(15, Font.Medium)
                        fontSizeMode: Text.HorizontalFit
                        minimumPointSize: Theme.fontPoints(15 * 0.75)
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        color: card.immo ? Theme.warnAmber : Theme.inkHigh
                    }
                }
                // The lock's badge when IMMO, else the EEPROM one.
                KLCapsuleBadge {
                    objectName: "headerBadge"
                    visible: card.immo || card.map.eepromPersisted
                    Layout.topMargin: 2
                    symbol: card.immo ? "" : "externaldrive.badge.checkmark"
                    text: card.immo ? card.map.immoLockedBadgeText : "DFlash EEPROM Persisted"
                    font: card.immo ? Theme.mono(10.5, Font.Bold) : Theme.mono(10, Font.Bold)
                    tint: card.immo ? Theme.redline : Theme.okGreen
                    fillOpacity: card.immo ? 0.16 : 0.12
                    borderOpacity: card.immo ? 0.8 : 0.5
                    horizontalPadding: card.immo ? 10 : 9
                    verticalPadding: card.immo ? 5 : 4
                    spacing: 5
                }
                KLCapsuleBadge {
                    objectName: "coldLine"
                    visible: card.map.coldEngineCapped && !card.immo
                    Layout.topMargin: 2
                    symbol: "thermometer.snowflake"
                    symbolSize: 11
                    text: "COLD <70°C · Capped to M2"
                    font: Theme.mono(10.5, Font.Bold)
                    tint: Theme.warnAmber
                    borderOpacity: 0.65
                    horizontalPadding: 10
                    verticalPadding: 5
                    spacing: 6
                }
            }
            Item { Layout.fillWidth: true }
            ReadButton {
                map: card.map
                Layout.alignment: Qt.AlignTop
                Layout.preferredHeight: 36
                onClicked: card.readRequested()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.hairlineLight
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Icon {
                objectName: "statusIcon"
                // true, false, or null before any read
                readonly property var patch: card.map.plexmapPatchDetected
                symbol: card.immo ? "lock.shield.fill" : patch === true ? "checkmark.seal.fill" : "info.circle"
                size: 13
                color: card.immo ? Theme.redline : patch === true ? Theme.okGreen
                       : patch === null ? Theme.inkMedium : Theme.warnAmber
            }
            Text {
                objectName: "mapStatusText"
                Layout.fillWidth: true
                text: card.map.mapStatusText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.system(12.5)
                color: Theme.inkHigh
            }
        }
    }
}
