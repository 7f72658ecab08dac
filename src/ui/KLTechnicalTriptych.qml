import QtQuick
import Kylith.Ui

// Two to four large read-outs in a row, split by thin dividers. Each item is
// { value, unit, caption, accent } with the value already formatted; accent defaults to inkPrimary.
Item {
    id: triptych
    property var items: []
    readonly property int count: items.length
    // Every cell has the same share of what the dividers leave.
    readonly property real cellWidth: count > 0 ? (width - Math.max(0, count - 1)) / count : 0

    implicitWidth: 360
    implicitHeight: row.height + 20

    Row {
        id: row
        y: 10
        spacing: 0
        // By count: a new reading updates the cells in place rather than building them again.
        Repeater {
            model: triptych.count
            Row {
                id: slot
                required property int index
                readonly property var modelData: triptych.items[index] || ({}) // qmllint disable unqualified
                spacing: 0
                Rectangle {
                    objectName: "divider"
                    visible: slot.index >= 1
                    width: 1
                    height: 42
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.hairline
                }
                Item {
                    id: cell
                    objectName: "cell"
                    readonly property real inset: slot.index >= 1 ? 12 : 0
                    width: triptych.cellWidth // qmllint disable unqualified
                    height: Math.max(42, content.implicitHeight)
                    Column {
                        id: content
                        x: cell.inset
                        width: cell.width - 2 * cell.inset
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 3
                        Item {
                            width: parent.width
                            height: value.height
                            Text {
                                id: value
                                objectName: "value"
                                // Down to 70 % before it is cut.
                                width: parent.width - (unit.visible ? unit.width + 3 : 0)
                                text: slot.modelData.value
                                textFormat: Text.PlainText
                                font: Theme.figure(23, Font.Medium)
                                fontSizeMode: Text.HorizontalFit
                                minimumPointSize: Theme.fontPoints(23 * 0.7)
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: slot.modelData.accent !== undefined ? slot.modelData.accent : Theme.inkPrimary
                            }
                            Text {
                                id: unit
                                objectName: "unit"
                                visible: (slot.modelData.unit || "") !== ""
                                x: value.contentWidth + 3
                                y: value.baselineOffset - baselineOffset
                                text: slot.modelData.unit || ""
                                textFormat: Text.PlainText
                                font: Theme.system(11, Font.Medium)
                                color: Theme.inkMedium
                            }
                        }
                        Text {
                            objectName: "caption"
                            width: parent.width
                            text: String(slot.modelData.caption || "").toUpperCase()
                            textFormat: Text.PlainText
                            font: Theme.system(10, Font.Medium, 0.8)
                            color: Theme.inkMedium
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
            }
        }
    }
}
