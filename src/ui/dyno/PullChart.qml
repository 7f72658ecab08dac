import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The legends and the pull's state over the power and torque chart, with the compared saved
// pull drawn dashed behind the current curve.
ColumnLayout {
    id: block
    required property KLDynoFeature dyno
    required property KLLiveFeature live
    readonly property dynoParams params: dyno.dynoParams
    // idle 0, armed 1, recording 2, completed 3 (the gadget's enum has no QML name)
    readonly property int stateKind: dyno.dynoState.kind
    readonly property bool comparing: dyno.compareDynoRun !== null && dyno.compareDynoRun !== undefined

    readonly property string stateText: {
        switch (stateKind) {
        case 2:
            return "REC · " + dyno.dynoState.sampleCount + " PTS (" + Ui.truncated(live.rpm) + " RPM)"
        case 1:
            return "ARMED · WAIT " + Ui.truncated(params.minRpm) + " RPM"
        case 3:
            return "COMPLETE"
        default:
            return "STANDBY"
        }
    }
    readonly property color stateColour: stateKind === 2 ? Theme.redline
                                         : stateKind === 1 ? Theme.warnAmber
                                         : stateKind === 3 ? Theme.okGreen
                                         : Theme.inkLow

    spacing: 10
    RowLayout {
        Layout.fillWidth: true
        Row {
            spacing: 6
            Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 14; height: 2.5; color: Theme.redline }
            Text { text: "CV DIN"; font: Theme.mono(10); color: Theme.inkMedium }
        }
        Row {
            spacing: 6
            Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 14; height: 2.5; color: Theme.hudIce }
            Text { text: "Nm"; font: Theme.mono(10); color: Theme.inkMedium }
        }
        Row {
            objectName: "compareLegend"
            visible: block.comparing
            spacing: 5
            Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 10; height: 2; color: Theme.warnAmber }
            Text {
                objectName: "compareLegendText"
                text: block.comparing ? "VS " + block.dyno.compareDynoRun.mapLabel : ""
                textFormat: Text.PlainText
                font: Theme.mono(9.5)
                color: Theme.warnAmber
            }
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "stateText"
            text: block.stateText
            font: Theme.mono(10, Font.DemiBold)
            color: block.stateColour
        }
    }
    KLCard {
        Layout.fillWidth: true
        Layout.preferredHeight: 210
        radius: Theme.radiusSM
        color: "black"
        clip: true
        KLDynoCurveChart {
            objectName: "chart"
            anchors.fill: parent
            minRpm: block.params.minRpm
            maxRpm: block.params.maxRpm
            massKg: block.params.massKg
            peakHp: block.dyno.peakDynoHp
            peakNm: block.dyno.peakDynoNm
            points: block.dyno.currentDynoPoints
            compareRun: block.dyno.compareDynoRun
        }
    }
}
