import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The timer: the range being timed and the timer's state, the time, a status line (the armed
// message, else the GPS fix while GPS is the source), and speed, peak acceleration and distance.
KLCard {
    id: timer
    required property KLDragFeature drag

    // KLDragState.Kind as QML sees it (a value type carries no enum names): idle, armed, running, finished.
    readonly property int stateKind: drag.dragState.kind
    readonly property string badgeText: ["STANDBY", "ARMED", "TIMING LIVE", "FINISHED"][stateKind] || "STANDBY"
    readonly property color badgeColour: [Theme.inkLow, Theme.warnAmber, Theme.redline, Theme.okGreen][stateKind]
                                         || Theme.inkLow
    readonly property color timeColour: [Theme.inkPrimary, Theme.inkPrimary, Theme.redline, Theme.okGreen][stateKind]
                                        || Theme.inkPrimary
    // "%05.2f": the C-locale figure, zero-padded to five characters.
    readonly property string timeText: {
        var s = Ui.fixed(drag.dragElapsedSec, 2)
        while (s.length < 5)
            s = "0" + s
        return s
    }
    readonly property string statusText: stateKind === 1 ? drag.dragState.message
                                         : drag.gpsChosen ? drag.gpsStatusText + " · ±" + Ui.fixed(drag.gpsAccuracyM, 1)
                                                            + " m · " + Ui.fixed(drag.gpsHz, 1) + " Hz"
                                         : ""

    objectName: "timerCard"
    implicitHeight: card.implicitHeight + 36

    ColumnLayout {
        id: card
        x: 18
        y: 18
        width: parent.width - 36
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "rangeLabel"
                text: timer.drag.dragTargetLabel.toUpperCase()
                textFormat: Text.PlainText
                font: Theme.system(11, Font.DemiBold, 1.6)
                color: Theme.inkMedium
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "stateBadge"
                text: timer.badgeText
                font: Theme.mono(10.5, Font.Bold)
                color: timer.badgeColour
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 6
            Item { Layout.fillWidth: true }
            Text {
                id: timeFigure
                objectName: "timeText"
                Layout.maximumWidth: card.width - secondsUnit.implicitWidth - 6
                Layout.alignment: Qt.AlignBaseline
                text: timer.timeText
                font: Theme.figure(68, Font.Normal)
                color: timer.timeColour
                fontSizeMode: Text.HorizontalFit
                minimumPointSize: Theme.fontPoints(68 * 0.7)
                wrapMode: Text.NoWrap
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                id: secondsUnit
                Layout.alignment: Qt.AlignBaseline
                text: "s"
                font: Theme.system(24, Font.Normal)
                color: Theme.inkMedium
            }
            Item { Layout.fillWidth: true }
        }

        Text {
            objectName: "statusLine"
            Layout.fillWidth: true
            visible: timer.statusText !== ""
            text: timer.statusText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: timer.stateKind === 1 ? Theme.system(13, Font.Medium) : Theme.mono(10.5, Font.Medium)
            color: timer.stateKind === 1 ? Theme.warnAmber : Theme.inkMedium
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.hairlineLight
        }

        KLTechnicalTriptych {
            objectName: "triptych"
            Layout.fillWidth: true
            items: [
                { value: Ui.fixed(timer.drag.currentDragSpeedKmh, 1), unit: "km/h",
                  caption: timer.drag.dragSource, accent: Theme.inkPrimary },
                { value: Ui.fixed(timer.drag.dragPeakG, 2), unit: "G", caption: "Peak Accel",
                  accent: timer.drag.dragPeakG > 0.45 ? Theme.redline : Theme.inkPrimary },
                { value: Ui.fixed(timer.drag.dragDistanceM, 0), unit: "m", caption: "Distance",
                  accent: Theme.inkPrimary }
            ]
        }
    }
}
