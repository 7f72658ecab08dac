import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// One driving map (MAP 1–4) as a row to switch to: its number tile, code and title with the
// APPLIED or SENDING tag, its spec line, and the routine frame with the stalk's rpm.
KLPlainButton {
    id: row
    required property KLMapFeature map
    required property int slot

    readonly property bool active: map.appliedMapSlot !== null && map.appliedMapSlot === slot
    readonly property bool requested: map.requestedMapSlot !== null && map.requestedMapSlot === slot
    readonly property bool hot: slot === 3 || slot === 4
    readonly property string tag: active ? "APPLIED" : requested && map.isSwitchingMap ? "SENDING" : ""
    readonly property color tagColour: active ? (hot ? Theme.redline : Theme.okGreen) : Theme.warnAmber
    readonly property color tileFill: active ? (hot ? Theme.redline : Theme.inkPrimary) : Theme.surfaceRaised
    readonly property color tileInk: active ? (hot ? Theme.inkPrimary : Theme.canvas)
                                            : (hot ? Theme.redline : Theme.inkPrimary)
    readonly property color borderColour: active ? (hot ? Theme.redline : Theme.inkPrimary) : Theme.hairline

    objectName: "slotRow" + slot
    // Any switch under way holds every row, whichever slot it sends.
    enabled: !map.isSwitchingMap
    padding: 12

    KLMapSlotInfo {
        id: info
        slot: row.slot
    }

    background: KLCard {
        objectName: "rowBackground"
        color: row.active ? "black" : Theme.surface
        border.width: row.active ? 1.4 : 1
        border.color: row.borderColour
        Behavior on color { ColorAnimation { duration: Ui.animationsEnabled ? Theme.detentSpring.durationMs : 0 } }
    }
    contentItem: RowLayout {
        spacing: 14
        Rectangle {
            objectName: "tile"
            Layout.preferredWidth: 46
            Layout.preferredHeight: 46
            radius: Theme.radiusSM
            color: row.tileFill
            Text {
                objectName: "tileText"
                anchors.centerIn: parent
                text: "0" + row.slot
                font: Theme.figure(22, Font.DemiBold)
                color: row.tileInk
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    text: info.code + " · " + info.title
                    textFormat: Text.PlainText
                    font: Theme.system(15, Font.DemiBold)
                    fontSizeMode: Text.HorizontalFit
                    minimumPointSize: Theme.fontPoints(15 * 0.82)
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: Theme.inkPrimary
                }
                Text {
                    objectName: "slotTag"
                    visible: row.tag !== ""
                    text: row.tag
                    font: Theme.mono(9.5, Font.Bold)
                    color: row.tagColour
                }
                Item { Layout.fillWidth: true }
            }
            Text {
                Layout.fillWidth: true
                text: info.specLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.system(12)
                color: Theme.inkMedium
            }
        }
        Item { Layout.preferredWidth: 6 } // at least this much space before the tags
        ColumnLayout {
            spacing: 2
            Text {
                Layout.alignment: Qt.AlignRight
                text: info.udsDisplayFrame.slice(-5) // "FD 01"
                font: Theme.mono(11, Font.DemiBold)
                color: Theme.inkHigh
            }
            Text {
                Layout.alignment: Qt.AlignRight
                text: info.stalkRpmTag
                font: Theme.mono(9.5, Font.Normal)
                color: Theme.inkLow
            }
        }
    }
}
