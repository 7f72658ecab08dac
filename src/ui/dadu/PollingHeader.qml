import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The Dadu tab's title, the poll loop's rate (or that it is paused) and its Start / Pause
// button, which is never disabled: offline, the store says why it did not start.
RowLayout {
    id: header
    required property KLLiveFeature live
    signal toggleRequested()

    spacing: 8
    ColumnLayout {
        spacing: 2
        Text {
            text: "LIVE ENGINE TELEMETRY"
            font: Theme.system(11, Font.DemiBold, 1.6)
            color: Theme.inkMedium
        }
        Text {
            objectName: "pollingLine"
            text: header.live.isLivePolling ? "Polling 0x7E0 @ " + Ui.fixed(header.live.pollHz, 1) + " Hz"
                                            : "Polling Paused · Tap Start"
            font: Theme.mono(11.5, Font.Medium)
            color: header.live.isLivePolling ? Theme.okGreen : Theme.inkLow
        }
    }
    Item { Layout.fillWidth: true }
    KLPlainButton {
        id: pollButton
        objectName: "pollButton"
        readonly property color ink: header.live.isLivePolling ? Theme.inkPrimary : Theme.canvas
        Layout.preferredHeight: 40
        leftPadding: 16
        rightPadding: 16
        implicitHeight: 40
        onClicked: header.toggleRequested()
        contentItem: Row {
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: header.live.isLivePolling ? "pause.fill" : "play.fill"
                size: 12
                color: pollButton.ink
            }
            Text {
                objectName: "pollLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: header.live.isLivePolling ? "Pause" : "Start Dadu"
                font: Theme.system(13.5, Font.DemiBold)
                color: pollButton.ink
            }
        }
        background: Rectangle {
            objectName: "pollBackground"
            radius: Theme.radiusSM
            color: header.live.isLivePolling ? Theme.redline : Theme.inkPrimary
        }
    }
}
