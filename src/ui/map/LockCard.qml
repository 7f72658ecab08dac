import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// MAP 5, the immobilizer lock, in its three states: locked (tap to unlock), armable once the
// engine is confirmed stopped (tap for the two-step sheet), and dimmed while it is not.
KLPlainButton {
    id: card
    required property KLMapFeature map

    readonly property bool immo: map.isImmoActive
    readonly property bool armable: !immo && map.canArmImmoLock
    readonly property bool dimmed: !immo && !map.canArmImmoLock

    objectName: "lockCard"
    enabled: !dimmed && !map.isSwitchingMap
    // Its own looks: dimmed is drawn at 0.52; switching leaves it opaque.
    disabledOpacity: 1
    opacity: dimmed ? 0.52 : 1
    padding: 13
    background: KLCard {
        objectName: "lockBackground"
        color: card.immo ? "black" : Theme.surface
        border.width: card.immo ? 1.6 : 1
        border.color: card.immo ? Theme.redline : card.dimmed ? Theme.hairlineLight
                                                              : Ui.withOpacity(Theme.warnAmber, 0.7)
    }
    contentItem: RowLayout {
        spacing: 14
        Rectangle {
            Layout.preferredWidth: 46
            Layout.preferredHeight: 46
            radius: Theme.radiusSM
            color: card.immo ? Theme.redline : Theme.surfaceRaised
            Icon {
                objectName: "lockIcon"
                anchors.centerIn: parent
                symbol: card.immo ? "lock.shield.fill" : "lock.shield"
                size: 20
                font.weight: Font.DemiBold
                color: card.immo ? Theme.inkPrimary : card.dimmed ? Theme.inkLow : Theme.warnAmber
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                Layout.fillWidth: true
                text: "MAP 5 · IMMO LOCK (ANTI-THEFT)"
                font: Theme.system(14.5, Font.DemiBold)
                fontSizeMode: Text.HorizontalFit
                minimumPointSize: Theme.fontPoints(14.5 * 0.82)
                maximumLineCount: 1
                elide: Text.ElideRight
                color: card.dimmed ? Theme.inkMedium : Theme.inkPrimary
            }
            Text {
                objectName: "lockStateText"
                visible: !card.dimmed
                Layout.fillWidth: true
                text: card.immo ? (card.map.eepromPersisted
                                   ? "LOCKED (EEPROM) · NO-START — Tap here or MAP 1–4 to unlock"
                                   : "LOCKED · NO-START — Tap here or MAP 1–4 to unlock")
                                : "0 RPM · 0 km/h verified — Tap for 2-step IMMO Lock"
                wrapMode: Text.Wrap
                maximumLineCount: card.immo ? 100 : 2
                elide: Text.ElideRight
                font: Theme.system(12, card.immo ? Font.DemiBold : Font.Normal)
                color: card.immo ? Theme.warnAmber : Theme.okGreen
            }
            Row {
                visible: card.dimmed
                spacing: 5
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "hand.raised.fill"
                    size: 10
                    color: Theme.warnAmber
                }
                Text {
                    objectName: "lockDimmedText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Stop engine (0 RPM) to arm IMMO"
                    font: Theme.mono(10.5, Font.Bold)
                    color: Theme.warnAmber
                }
            }
        }
        Item { Layout.preferredWidth: 6 } // at least this much space before the tags
        ColumnLayout {
            spacing: 2
            Text {
                objectName: "lockUpperTag"
                Layout.alignment: Qt.AlignRight
                text: card.immo ? "LOCKED" : card.armable ? "FD 02 05" : "DISABLED"
                font: Theme.mono(10, Font.Bold)
                color: card.immo ? Theme.redline : card.armable ? Theme.inkHigh : Theme.warnAmber
            }
            Text {
                objectName: "lockLowerTag"
                Layout.alignment: Qt.AlignRight
                text: card.immo ? (card.map.eepromPersisted ? "EEPROM" : "NO-START")
                                : card.armable ? "2-STEP" : "0 RPM REQ"
                font: Theme.mono(9, Font.DemiBold)
                color: card.immo ? Theme.warnAmber : Theme.inkLow
            }
        }
    }
}
