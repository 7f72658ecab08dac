import QtQuick
import Kylith.Ui

// A capsule of tinted text, with an optional leading symbol, on a wash of the same tint and an
// optional hairline of it: the lock, cold-engine, EEPROM and build badges.
Rectangle {
    id: badge
    property alias text: label.text
    property string symbol: ""
    property real symbolSize: 10
    property font font: Theme.mono(10, Font.Bold)
    property color tint: Theme.inkPrimary
    property real fillOpacity: 0.14
    // 0 draws no border.
    property real borderOpacity: 0
    property real horizontalPadding: 8
    property real verticalPadding: 3
    property real spacing: 4

    implicitWidth: row.implicitWidth + 2 * horizontalPadding
    implicitHeight: row.implicitHeight + 2 * verticalPadding
    radius: height / 2
    color: Ui.withOpacity(tint, fillOpacity)
    border.width: borderOpacity > 0 ? 1 : 0
    border.color: Ui.withOpacity(tint, borderOpacity)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: badge.spacing
        Icon {
            visible: badge.symbol !== ""
            anchors.verticalCenter: parent.verticalCenter
            symbol: badge.symbol
            size: badge.symbolSize
            color: badge.tint
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font: badge.font
            color: badge.tint
        }
    }
}
