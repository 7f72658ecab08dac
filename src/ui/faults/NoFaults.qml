import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The fault memory while it holds nothing: a shield and what a scan would sweep.
ColumnLayout {
    objectName: "noFaults"
    Layout.topMargin: 26
    Layout.bottomMargin: 26
    spacing: 10
    Icon {
        Layout.alignment: Qt.AlignHCenter
        symbol: "checkmark.shield"
        size: 32
        color: Theme.okGreen
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: "0 Faults Loaded"
        font: Theme.system(16, Font.Medium)
        color: Theme.inkPrimary
    }
    Text {
        Layout.fillWidth: true
        text: "Tap Scan All Modules to sweep Engine, Trans, ABS/ESP, Climate, Central Elec, Cluster, CAN Gateway, and EPB via VAG TP 2.0 + UDS."
        font: Theme.system(13, Font.Normal)
        color: Theme.inkMedium
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
