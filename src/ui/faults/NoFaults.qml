import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The fault memory while it lists nothing: a shield and what a scan would sweep. When the last
// scan or clear left modules unread, their memories are unknown, so it names them and says what
// to try instead of looking like a clean car.
ColumnLayout {
    id: empty
    objectName: "noFaults"
    required property KLFaultsFeature faults
    // A JavaScript array: qmllint 6.4 finds no join() on a typed string list.
    readonly property var unread: faults.unreadModules
    readonly property bool unknown: unread.length > 0

    Layout.topMargin: 26
    Layout.bottomMargin: 26
    spacing: 10
    Icon {
        objectName: "emptyIcon"
        Layout.alignment: Qt.AlignHCenter
        symbol: empty.unknown ? "exclamationmark.shield" : "checkmark.shield"
        size: 32
        color: empty.unknown ? Theme.warnAmber : Theme.okGreen
    }
    Text {
        objectName: "emptyTitle"
        Layout.alignment: Qt.AlignHCenter
        text: empty.unknown ? empty.unread.length + " Module(s) Not Read" : "0 Faults Loaded"
        font: Theme.system(16, Font.Medium)
        color: Theme.inkPrimary
    }
    Text {
        objectName: "emptyBody"
        Layout.fillWidth: true
        text: empty.unknown
              ? empty.unread.join(" · ") + " were not read, so their fault memories are unknown. Scan again with the ignition ON and the adapter close by, or with a faster adapter."
              : "Tap Scan All Modules to sweep Engine, Trans, ABS/ESP, Climate, Central Elec, Cluster, CAN Gateway, and EPB via VAG TP 2.0 + UDS."
        textFormat: Text.PlainText
        font: Theme.system(13, Font.Normal)
        color: Theme.inkMedium
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
