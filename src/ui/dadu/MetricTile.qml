import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// One engine reading: its title and PID on top, the figure in its accent colour with the unit.
KLCard {
    id: tile
    required property string title
    required property string pid
    required property string value
    required property string unit
    property color accent: Theme.inkPrimary

    implicitHeight: column.implicitHeight + 24
    border.color: Theme.hairlineLight

    Column {
        id: column
        x: 12
        y: 12
        width: tile.width - 24
        spacing: 6
        RowLayout {
            width: parent.width
            Text {
                Layout.fillWidth: true
                text: tile.title.toUpperCase()
                font: Theme.system(10, Font.DemiBold, 0.8)
                color: Theme.inkMedium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "pid"
                text: tile.pid
                font: Theme.mono(9.5, Font.Medium)
                color: Theme.inkLow
            }
        }
        Item {
            width: parent.width
            height: figure.height
            Text {
                id: figure
                objectName: "value"
                width: parent.width - unitText.width - 4
                text: tile.value
                textFormat: Text.PlainText
                font: Theme.figure(26, Font.Normal)
                // Down to 75 % before it is cut.
                fontSizeMode: Text.HorizontalFit
                minimumPointSize: Theme.fontPoints(26 * 0.75)
                maximumLineCount: 1
                elide: Text.ElideRight
                color: tile.accent
            }
            Text {
                id: unitText
                x: figure.contentWidth + 4
                y: figure.baselineOffset - baselineOffset
                text: tile.unit
                font: Theme.system(12, Font.Medium)
                color: Theme.inkMedium
            }
        }
    }
}
