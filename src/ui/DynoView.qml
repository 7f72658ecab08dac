import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Kylith.Ui

// The Dyno tab: the profile line and the peaks of the pull, its state, the power and torque chart
// with an optional saved pull behind it, arm / finish / reset, the physics plate and the newest
// saved pulls. Every value is the store's; the screen keeps only whether the profile sheet is open.
Flickable {
    id: view
    objectName: "dynoView"
    required property AppStore store

    readonly property var dyno: store.dyno
    readonly property var live: store.live
    readonly property var params: dyno.dynoParams
    // dynoState.kind as its number (the gadget's enum has no QML name): idle 0, armed 1,
    // recording 2, completed 3.
    readonly property var pull: dyno.dynoState
    readonly property bool pulling: pull.kind === 1 || pull.kind === 2
    readonly property var compareRun: dyno.compareDynoRun
    property bool showParamsSheet: false

    // The saved pulls as a plain array (all of them: the header counts them), rebuilt on a change.
    property int runsRevision: 0
    readonly property var runs: { runsRevision; return Ui.records(dyno.savedDynoRuns) }
    readonly property var shownRuns: runs.slice(0, 8)

    readonly property string stateText: {
        switch (pull.kind) {
        case 2:
            return "REC · " + pull.sampleCount + " PTS (" + Ui.truncated(live.rpm) + " RPM)"
        case 1:
            return "ARMED · WAIT " + Ui.truncated(params.minRpm) + " RPM"
        case 3:
            return "COMPLETE"
        default:
            return "STANDBY"
        }
    }
    readonly property color stateColour: pull.kind === 2 ? Theme.redline
                                         : pull.kind === 1 ? Theme.warnAmber
                                         : pull.kind === 3 ? Theme.okGreen
                                         : Theme.inkLow

    function rpmCaption(rpm, fallback) {
        return rpm > 0 ? "@ " + Ui.truncated(rpm) + " RPM" : fallback
    }
    function openSpecs() {
        Ui.hapticTap()
        showParamsSheet = true
    }
    function primaryAction() {
        if (pulling)
            store.stopAndComputeDynoPull()
        else
            store.armDynoPull()
    }
    function openRun(run) {
        Ui.hapticTap()
        store.showSavedDynoRun(run.id)
    }
    function isCompared(run) {
        return compareRun !== null && compareRun !== undefined && compareRun.id === run.id
    }
    function toggleCompare(run) {
        Ui.hapticTap()
        store.setCompareDynoRun(isCompared(run) ? "" : run.id)
    }

    Connections {
        target: view.dyno.savedDynoRuns
        function onModelReset() { ++view.runsRevision }
        function onRowsInserted() { ++view.runsRevision }
        function onRowsRemoved() { ++view.runsRevision }
        function onDataChanged() { ++view.runsRevision }
    }

    contentWidth: width
    contentHeight: content.implicitHeight + 12 + 28
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollIndicator.vertical: ScrollIndicator { active: true }

    ColumnLayout {
        id: content
        x: Theme.gutter
        y: 12
        width: view.width - 2 * Theme.gutter
        spacing: 18

        // ---- 1. peak card
        Rectangle {
            objectName: "peakCard"
            Layout.fillWidth: true
            implicitHeight: peaks.implicitHeight + 32
            radius: Theme.radiusMD
            color: Theme.surface
            border.width: 1
            border.color: Theme.hairline
            ColumnLayout {
                id: peaks
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 10
                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: "ROAD DYNO · 3RD GEAR PULL"
                            font: Theme.system(11, Font.DemiBold, 1.6)
                            color: Theme.inkMedium
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "profileLine"
                            Layout.fillWidth: true
                            text: view.params.vehicleName + " · " + Ui.truncated(view.params.minRpm) + "–"
                                  + Ui.truncated(view.params.maxRpm) + " RPM"
                            textFormat: Text.PlainText
                            font: Theme.system(12.5)
                            color: Theme.inkHigh
                            // A long vehicle name wraps rather than hiding the rpm window.
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            maximumLineCount: 3
                        }
                    }
                    KLPlainButton {
                        objectName: "specsButton"
                        Layout.preferredHeight: 34
                        leftPadding: 10
                        rightPadding: 10
                        onClicked: view.openSpecs()
                        contentItem: Row {
                            spacing: 5
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "slider.horizontal.3"
                                size: 12
                                color: Theme.inkPrimary
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Specs"
                                font: Theme.system(12, Font.DemiBold)
                                color: Theme.inkPrimary
                            }
                        }
                        background: Rectangle {
                            radius: Theme.radiusSM
                            color: Theme.surfaceRaised
                            border.width: 1
                            border.color: Theme.hairline
                        }
                    }
                }
                KLTechnicalTriptych {
                    objectName: "peaks"
                    Layout.fillWidth: true
                    items: [
                        { value: view.dyno.peakDynoHp > 0 ? Ui.fixed(view.live.displayPower(view.dyno.peakDynoHp), 0) : "—",
                          unit: view.live.powerUnit, // the live feature's copy: it changes with the conversions
                          caption: view.rpmCaption(view.dyno.peakDynoHpRpm, "Peak Power"),
                          accent: Theme.redline },
                        { value: view.dyno.peakDynoKw > 0 ? Ui.fixed(view.dyno.peakDynoKw, 1) : "—",
                          unit: "kW", caption: "Crank DIN" },
                        { value: view.dyno.peakDynoNm > 0 ? Ui.fixed(view.live.displayTorque(view.dyno.peakDynoNm), 0) : "—",
                          unit: view.live.torqueUnit,
                          caption: view.rpmCaption(view.dyno.peakDynoNmRpm, "Peak Torque"),
                          accent: Theme.hudIce }
                    ]
                }
            }
        }

        // ---- 2. state row and chart
        ColumnLayout {
            Layout.fillWidth: true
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
                    visible: view.compareRun !== null && view.compareRun !== undefined
                    spacing: 5
                    Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 10; height: 2; color: Theme.warnAmber }
                    Text {
                        objectName: "compareLegendText"
                        text: parent.visible ? "VS " + view.compareRun.mapLabel : ""
                        textFormat: Text.PlainText
                        font: Theme.mono(9.5)
                        color: Theme.warnAmber
                    }
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "stateText"
                    text: view.stateText
                    font: Theme.mono(10, Font.DemiBold)
                    color: view.stateColour
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 210
                radius: Theme.radiusSM
                color: "black"
                border.width: 1
                border.color: Theme.hairline
                clip: true
                KLDynoCurveChart {
                    objectName: "chart"
                    anchors.fill: parent
                    minRpm: view.params.minRpm
                    maxRpm: view.params.maxRpm
                    massKg: view.params.massKg
                    peakHp: view.dyno.peakDynoHp
                    peakNm: view.dyno.peakDynoNm
                    points: view.dyno.currentDynoPoints
                    compareRun: view.dyno.compareDynoRun
                }
            }
        }

        // ---- 3. arm / finish and reset; never disabled
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            KLPlainButton {
                objectName: "primaryButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 50
                onClicked: view.primaryAction()
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: view.pulling ? "stop.fill" : "flame.fill"
                            size: view.pulling ? 13 : 14
                            color: view.pulling ? Theme.canvas : Theme.inkPrimary
                        }
                        Text {
                            objectName: "primaryLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: view.pulling ? "Finish & Compute Pull" : "Arm 3rd-Gear Pull"
                            font: Theme.system(15, Font.DemiBold)
                            color: view.pulling ? Theme.canvas : Theme.inkPrimary
                        }
                    }
                }
                background: Rectangle {
                    objectName: "primaryFill"
                    radius: Theme.radiusSM
                    color: view.pulling ? Theme.inkPrimary : Theme.redline
                }
            }
            KLPlainButton {
                objectName: "resetButton"
                Layout.preferredWidth: 78
                Layout.preferredHeight: 50
                onClicked: view.store.resetDyno()
                contentItem: Text {
                    text: "Reset"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font: Theme.system(14, Font.DemiBold)
                    color: Theme.inkHigh
                }
                background: Rectangle {
                    radius: Theme.radiusSM
                    color: Theme.surface
                    border.width: 1
                    border.color: Theme.hairline
                }
            }
        }

        // ---- 4. physics plate
        KLVehicleDataPlate {
            objectName: "dataPlate"
            Layout.fillWidth: true
            rows: [
                ["Vehicle Mass", Ui.fixed(view.params.massKg, 0) + " kg (editable)"],
                ["Aero (Cd × Area)", "Cd " + Ui.fixed(view.params.cd, 2) + " × " + Ui.fixed(view.params.frontalAreaM2, 2)
                                     + " m² (CdA " + Ui.fixed(view.params.cdaM2, 3) + ")"],
                ["Drivetrain Loss", Ui.fixed(view.params.drivetrainLossPct, 1) + " % · Crr " + Ui.fixed(view.params.crr, 3)],
                ["Gear Ratio (Auto)", Ui.fixed(view.live.liveGearKmhPer1000Rpm, 1) + " km/h / 1k RPM ("
                                      + (view.live.liveGearAutoCalibrated ? "LIVE" : "3RD") + ")"]
            ]
        }

        // ---- 5. saved pulls, newest first
        ColumnLayout {
            objectName: "savedPulls"
            visible: view.runs.length > 0
            Layout.fillWidth: true
            spacing: 10
            KLSectionHeader {
                objectName: "savedHeader"
                Layout.fillWidth: true
                title: "Saved Pulls · Tap Compare to Overlay"
                trailing: view.runs.length + " runs"
            }
            Repeater {
                model: view.shownRuns
                // qmllint disable unqualified
                ColumnLayout {
                    id: runRow
                    objectName: "runRow"
                    required property var modelData
                    readonly property bool compared: view.isCompared(modelData)
                    Layout.fillWidth: true
                    spacing: 0
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        Layout.bottomMargin: 8
                        spacing: 10
                        KLPlainButton {
                            objectName: "runButton"
                            Layout.fillWidth: true
                            onClicked: view.openRun(runRow.modelData)
                            contentItem: ColumnLayout {
                                spacing: 2
                                Text {
                                    objectName: "runPeaks"
                                    Layout.fillWidth: true
                                    text: Ui.fixed(runRow.modelData.peakHp, 0) + " CV  ·  " + Ui.fixed(runRow.modelData.peakNm, 0)
                                          + " Nm  (" + Ui.fixed(runRow.modelData.peakKw, 1) + " kW)"
                                    font: Theme.figure(14.5, Font.DemiBold)
                                    color: Theme.inkPrimary
                                    elide: Text.ElideRight
                                }
                                Text {
                                    objectName: "runLine"
                                    Layout.fillWidth: true
                                    text: runRow.modelData.mapLabel + " · "
                                          + Ui.shortDateTime(runRow.modelData.date, Qt.locale().name)
                                    textFormat: Text.PlainText
                                    font: Theme.system(11.5)
                                    color: Theme.inkMedium
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                            }
                        }
                        KLPlainButton {
                            objectName: "compareButton"
                            Layout.preferredHeight: 30
                            leftPadding: 9
                            rightPadding: 9
                            onClicked: view.toggleCompare(runRow.modelData)
                            contentItem: Text {
                                objectName: "compareLabel"
                                text: runRow.compared ? "Overlay ON" : "Compare"
                                verticalAlignment: Text.AlignVCenter
                                font: Theme.mono(10, Font.Bold)
                                color: runRow.compared ? Theme.canvas : Theme.warnAmber
                            }
                            background: Rectangle {
                                radius: Theme.radiusXS
                                color: runRow.compared ? Theme.warnAmber : Theme.surfaceRaised
                            }
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 1
                        color: Theme.hairlineLight
                    }
                }
                // qmllint enable unqualified
            }
        }
    }

    // ---- the profile sheet, at the large height; a swipe or Done clears the flag
    Drawer {
        id: paramsDrawer
        objectName: "paramsDrawer"
        edge: Qt.BottomEdge
        width: view.Window.width
        height: view.Window.height - 40
        modal: true
        dragMargin: 0 // it opens only from the Specs button
        enter: Transition { NumberAnimation { property: "position"; to: 1; duration: Ui.animationsEnabled ? 260 : 0 } }
        exit: Transition { NumberAnimation { property: "position"; to: 0; duration: Ui.animationsEnabled ? 220 : 0 } }
        onClosed: view.showParamsSheet = false
        background: Rectangle { color: Theme.canvas; radius: Theme.radiusMD }
        DynoParamsSheet {
            anchors.fill: parent
            profile: view.store.dyno
            onDismissRequested: paramsDrawer.close()
        }
    }
    onShowParamsSheetChanged: showParamsSheet ? paramsDrawer.open() : paramsDrawer.close()
}
