import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The adapter traffic of the last scan or clear: a header counting the frames that opens and
// closes the panel of the newest 45, newest on top. The screen owns whether it is open.
ColumnLayout {
    id: log
    required property KLFaultsFeature faults
    required property bool open

    signal toggleRequested()

    spacing: 8
    KLPlainButton {
        objectName: "rawLogHeader"
        Layout.fillWidth: true
        topPadding: 8
        bottomPadding: 8
        onClicked: log.toggleRequested()
        contentItem: RowLayout {
            Text {
                text: "RAW DEBUG LOG (TX / RX HEX)"
                font: Theme.system(11, Font.DemiBold, 1.4)
                color: Theme.inkMedium
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "frameCount"
                text: log.faults.faultDebugLog.count + " frames"
                font: Theme.mono(10.5, Font.Medium)
                color: Theme.inkLow
            }
            Icon {
                symbol: log.open ? "chevron.up" : "chevron.down"
                size: 11
                color: Theme.inkLow
            }
        }
    }
    KLCard {
        id: panel
        objectName: "rawLog"
        // Opens and closes on the quick spring; shown until it has faded out.
        opacity: log.open ? 1 : 0
        visible: log.open || opacity > 0
        Behavior on opacity { ThemeSpring { shape: Theme.quickSnap } }
        Layout.fillWidth: true
        implicitHeight: logColumn.implicitHeight + 24
        radius: Theme.radiusSM
        border.color: Theme.hairlineLight
        ColumnLayout {
            id: logColumn
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 4
            Text {
                visible: newest.count === 0
                Layout.fillWidth: true
                text: "Run a scan or clear to inspect exact TP 2.0 (200->2xx, A0, 18 02 FF 00, 14 FF 00) and UDS (10 03, 19 02 FF, 14 FF FF FF) frames."
                font: Theme.mono(10.5, Font.Medium)
                color: Theme.inkLow
                wrapMode: Text.Wrap
            }
            Repeater {
                // Followed only while the panel shows: a scan adds frames many times a second.
                model: KLRowWindow {
                    id: newest
                    model: panel.visible ? log.faults.faultDebugLog : null
                    limit: 45
                    newestFirst: true
                }
                LogLine {
                    Layout.fillWidth: true
                }
            }
        }
    }
}
