import QtQuick
import Kylith.Ui

// The link's state under the hero's title: a coloured dot and what the link has verified. The
// text wraps under a narrow title row, so the line measures its own height: a wrapping text
// inside a row layout would leave the layout a stale one.
Item {
    id: line
    required property KLConnectionFeature connection

    implicitWidth: 15 + statusText.implicitWidth
    implicitHeight: Math.max(statusText.height, 7)
    Rectangle {
        objectName: "statusDot"
        // On the first line's middle.
        y: Math.max(0, (statusText.height / Math.max(1, statusText.lineCount) - height) / 2)
        width: 7
        height: 7
        radius: 3.5
        color: !line.connection.isConnected ? Theme.redline
               : line.connection.canBusVerified ? Theme.okGreen : Theme.warnAmber
    }
    Text {
        id: statusText
        objectName: "statusText"
        x: 15
        width: Math.max(0, parent.width - 15)
        text: !line.connection.isConnected ? line.connection.bluetoothStatus
              : line.connection.canBusVerified ? "CAN 0x7E0 → 0x7E8 Verified"
              : "Adapter Linked · Waiting Ignition ON"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.system(12.5)
        color: Theme.inkHigh
    }
}
