import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// One line of the raw log: its time, its direction in the direction's colour, and its text.
RowLayout {
    id: line
    required property consoleEntry record

    function directionColour(direction: string): color {
        return direction === "TX" ? Theme.hudIce : direction === "RX" ? Theme.okGreen : Theme.warnAmber
    }

    objectName: "logLine"
    spacing: 6
    Text {
        Layout.alignment: Qt.AlignTop
        text: line.record.time
        font: Theme.mono(9.5, Font.Medium)
        color: Theme.inkLow
    }
    Text {
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: 22
        Layout.maximumWidth: 22
        clip: true
        text: line.record.direction
        font: Theme.mono(9.5, Font.Bold)
        color: line.directionColour(line.record.direction)
    }
    Text {
        objectName: "logText"
        Layout.alignment: Qt.AlignTop
        Layout.fillWidth: true
        text: line.record.text
        textFormat: Text.PlainText
        font: Theme.mono(10, Font.Medium)
        color: Theme.inkHigh
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}
