import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The last raw map frame from the ECU, with who controls the map.
KLCard {
    id: strip
    required property KLMapFeature map

    objectName: "diagnosticStrip"
    implicitHeight: content.implicitHeight + 24
    radius: Theme.radiusXS
    border.color: Theme.hairlineLight

    ColumnLayout {
        id: content
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            // Takes the room the label leaves (the flexible space), cut before the label is.
            Text {
                Layout.fillWidth: true
                text: "CAN 0x7E0 → 0x7E8 · LAST UDS FRAME"
                elide: Text.ElideRight
                font: Theme.system(10, Font.DemiBold, 1.2)
                color: Theme.inkLow
            }
            Text {
                objectName: "controlSourceLabel"
                text: strip.map.controlSourceLabel
                textFormat: Text.PlainText
                font: Theme.mono(10)
                color: Theme.inkMedium
            }
        }
        Text {
            objectName: "rawFrame"
            Layout.fillWidth: true
            text: strip.map.mapLastRawFrame
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            font: Theme.mono(11.5)
            color: Theme.inkHigh
        }
    }
}
