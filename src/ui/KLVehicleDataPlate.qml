import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// A maker's data plate: a fixed heading, a rule, and label / value rows ([label, value] pairs).
Item {
    id: plate
    property var rows: []

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 28

    KLCard {
        anchors.fill: parent
        radius: Theme.radiusXS
        border.width: 0.75
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "KYLITH ORVANEX · NIMBRAL EDITION"
                font: Theme.system(10, Font.DemiBold, 2.2)
                color: Theme.inkHigh
            }
            Item { Layout.fillWidth: true }
            Text {
                text: "PROTOCOL V1"
                font: Theme.mono(9.5, Font.DemiBold)
                color: Theme.inkMedium
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.hairline
        }
        // By count: new values update the rows in place rather than building them again.
        Repeater {
            model: plate.rows.length
            RowLayout {
                id: line
                objectName: "plateRow"
                required property int index
                readonly property var modelData: plate.rows[index] || ["", ""] // qmllint disable unqualified
                Layout.fillWidth: true
                Text {
                    id: label
                    objectName: "label"
                    Layout.alignment: Qt.AlignBaseline
                    text: String(line.modelData[0]).toUpperCase()
                    textFormat: Text.PlainText
                    font: Theme.system(10, Font.Medium, 1.1)
                    color: Theme.inkMedium
                    Layout.minimumWidth: implicitWidth // the label never shrinks
                }
                Text {
                    objectName: "value"
                    Layout.alignment: Qt.AlignBaseline
                    // Takes what the label leaves, right-aligned; down to 75 % before it is cut.
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignRight
                    text: String(line.modelData[1])
                    textFormat: Text.PlainText
                    font: Theme.mono(11)
                    fontSizeMode: Text.HorizontalFit
                    minimumPointSize: Theme.fontPoints(11 * 0.75)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.inkPrimary
                }
            }
        }
    }
}
