import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The adapter console: a header that opens and closes it with the whole count of frames, and
// the newest 24 lines on top; before any traffic, the set-up commands the link will send.
ColumnLayout {
    id: adapterConsole
    required property KLConnectionFeature connection
    // Whether the lines are shown; the screen owns the flag.
    required property bool open
    signal toggleRequested()

    Layout.fillWidth: true
    spacing: 10

    KLPlainButton {
        objectName: "consoleToggle"
        Layout.fillWidth: true
        topPadding: 6
        bottomPadding: 6
        background: Item {}
        contentItem: RowLayout {
            Text {
                text: "RAW AT / CAN BUS LOG"
                font: Theme.system(11, Font.DemiBold, 1.5)
                color: Theme.inkMedium
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "consoleCount"
                text: adapterConsole.connection.consoleLog.count + " frames"
                font: Theme.mono(11)
                color: Theme.inkLow
            }
            Icon {
                objectName: "consoleChevron"
                symbol: adapterConsole.open ? "chevron.up" : "chevron.down"
                size: 11
                color: Theme.inkLow
            }
        }
        onClicked: {
            Ui.hapticTap()
            adapterConsole.toggleRequested()
        }
    }
    KLCard {
        objectName: "consolePanel"
        visible: adapterConsole.open || opacity > 0
        Layout.fillWidth: true
        Layout.preferredHeight: lines.implicitHeight + 24
        radius: Theme.radiusSM
        border.color: Theme.hairlineLight
        // Opens and closes on the quick spring; shown until it has faded out.
        opacity: adapterConsole.open ? 1 : 0
        Behavior on opacity { ThemeSpring { shape: Theme.quickSnap } }
        ColumnLayout {
            id: lines
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 4
            Text {
                objectName: "consoleEmpty"
                visible: newest.count === 0
                Layout.fillWidth: true
                text: "ATZ · ATE0 · ATL0 · ATS0 · ATH1 · ATSP6 · ATSH 7E0 · ATCRA 7E8 · STFAC · ATCAF1"
                wrapMode: Text.Wrap
                font: Theme.mono(10.5)
                color: Theme.inkLow
            }
            Repeater {
                model: KLRowWindow {
                    id: newest
                    model: adapterConsole.connection.consoleLog
                    limit: 24
                    newestFirst: true
                }
                ConsoleLine {}
            }
        }
    }
}
