import QtQuick
import Kylith.Ui

// A system symbol, drawn as the Material Icons glyph of the same meaning (the table is Ui.glyph).
Text {
    property string symbol
    property real size: 16

    text: Ui.glyph(symbol)
    textFormat: Text.PlainText
    font.family: Ui.iconFamily
    font.pointSize: Theme.fontPoints(size)
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
