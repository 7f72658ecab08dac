import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// One console line: its time, its direction in the direction's colour, and up to two lines of
// the frame.
RowLayout {
    id: line
    required property consoleEntry record
    readonly property string direction: record.direction
    readonly property string lineText: record.text

    // Sent frames in ice, answers in green, the link's own notes in amber.
    function directionColour(direction: string): color {
        return direction === "TX" ? Theme.hudIce : direction === "RX" ? Theme.okGreen : Theme.warnAmber
    }

    objectName: "consoleLine"
    Layout.fillWidth: true
    spacing: 6
    Text {
        Layout.alignment: Qt.AlignTop
        text: line.record.time
        textFormat: Text.PlainText
        font: Theme.mono(10)
        color: Theme.inkLow
    }
    Text {
        objectName: "consoleDirection"
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: 24
        text: line.direction
        textFormat: Text.PlainText
        font: Theme.mono(10, Font.Bold)
        color: line.directionColour(line.direction)
    }
    Text {
        Layout.alignment: Qt.AlignTop
        Layout.fillWidth: true
        text: line.lineText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap // at word boundaries; inside a word only when it is longer than the line
        maximumLineCount: 2
        elide: Text.ElideRight
        font: Theme.mono(10.5)
        color: Theme.inkHigh
    }
}
