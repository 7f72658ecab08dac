import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kylith.Ui

// The Drag tab: pick a discipline and a speed source, arm, drive; the store detects the launch,
// times the run and keeps the fastest. Everything shown is the store's; a choice resets the timer.
Flickable {
    id: view
    objectName: "dragView"
    required property AppStore store

    readonly property var drag: store.drag
    // KLDragState.Kind as QML sees it (a value type carries no enum names): idle, armed, running, finished.
    readonly property int stateKind: drag.dragState.kind
    readonly property bool isGps: drag.gpsChosen
    readonly property var stateLook: [
        { badge: "STANDBY", badgeColour: Theme.inkLow, timeColour: Theme.inkPrimary },
        { badge: "ARMED", badgeColour: Theme.warnAmber, timeColour: Theme.inkPrimary },
        { badge: "TIMING LIVE", badgeColour: Theme.redline, timeColour: Theme.redline },
        { badge: "FINISHED", badgeColour: Theme.okGreen, timeColour: Theme.okGreen }
    ][stateKind] || ({ badge: "STANDBY", badgeColour: Theme.inkLow, timeColour: Theme.inkPrimary })
    // "%05.2f": the C-locale figure, zero-padded to five characters.
    readonly property string timeText: {
        var s = Ui.fixed(drag.dragElapsedSec, 2)
        while (s.length < 5)
            s = "0" + s
        return s
    }
    readonly property string statusText: stateKind === 1 ? drag.dragState.message
                                         : isGps ? drag.gpsStatusText + " · ±" + Ui.fixed(drag.gpsAccuracyM, 1)
                                                   + " m · " + Ui.fixed(drag.gpsHz, 1) + " Hz"
                                         : ""

    property int recordsRevision: 0
    readonly property var allRecords: { recordsRevision; return Ui.records(drag.dragRecords) }
    readonly property var shownRecords: allRecords.slice(0, 12)

    readonly property var disciplines: drag.disciplines
    readonly property var presets: [[60, 130], [80, 120], [100, 160]]
    readonly property var sources: [
        // the store's order: GPS, then OBD
        { raw: drag.sources[0], symbol: "location.north.fill", text: "GPS (High-Hz Dragy)" },
        { raw: drag.sources[1], symbol: "cable.connector", text: "OBD Speed (010D)" }
    ]

    function chooseDiscipline(raw) {
        Ui.hapticTap()
        store.setDragDiscipline(raw)
        store.resetDragTimer()
    }
    function choosePreset(start, end) {
        Ui.hapticTap()
        store.setRollingStartKmh(start)
        store.setRollingEndKmh(end)
        store.resetDragTimer()
    }
    function chooseSource(raw) {
        Ui.hapticTap()
        store.setDragSource(raw)
        store.prepareDragSource()
        store.resetDragTimer()
    }

    Connections {
        target: view.drag.dragRecords
        function onModelReset() { view.recordsRevision++ }
        function onRowsInserted() { view.recordsRevision++ }
        function onRowsRemoved() { view.recordsRevision++ }
        function onDataChanged() { view.recordsRevision++ }
    }
    // The GPS source starts when the screen is shown (the shell creates the screen on each visit).
    Component.onCompleted: store.prepareDragSource()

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

        // ---- discipline, rolling preset, source
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: view.disciplines
                    KLPlainButton {
                        id: disciplineChip
                        required property string modelData
                        readonly property bool selected: view.drag.dragDiscipline === disciplineChip.modelData // qmllint disable unqualified
                        objectName: "discipline_" + disciplineChip.modelData
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.preferredHeight: 40
                        onClicked: view.chooseDiscipline(disciplineChip.modelData) // qmllint disable unqualified
                        contentItem: Text {
                            text: disciplineChip.modelData
                            font: Theme.system(13, Font.DemiBold)
                            color: disciplineChip.selected ? Theme.canvas : Theme.inkHigh
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                        background: Rectangle {
                            radius: Theme.radiusSM
                            color: disciplineChip.selected ? Theme.inkPrimary : Theme.surface
                            border.width: disciplineChip.selected ? 0 : 1
                            border.color: Theme.hairline
                        }
                    }
                }
            }

            RowLayout {
                objectName: "presetRow"
                Layout.fillWidth: true
                visible: view.drag.rollingChosen
                spacing: 8
                Repeater {
                    model: view.presets
                    KLPlainButton {
                        id: presetChip
                        required property var modelData
                        readonly property bool selected: view.drag.rollingStartKmh === presetChip.modelData[0] // qmllint disable unqualified
                                                         && view.drag.rollingEndKmh === presetChip.modelData[1]
                        objectName: "preset_" + presetChip.modelData[0] + "_" + presetChip.modelData[1]
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.preferredHeight: 34
                        onClicked: view.choosePreset(presetChip.modelData[0], presetChip.modelData[1]) // qmllint disable unqualified
                        contentItem: Text {
                            text: Ui.truncated(presetChip.modelData[0]) + "–" + Ui.truncated(presetChip.modelData[1])
                            font: Theme.mono(12, Font.DemiBold)
                            color: presetChip.selected ? Theme.canvas : Theme.inkHigh
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            radius: Theme.radiusXS
                            color: presetChip.selected ? Theme.inkPrimary : Theme.surface
                            border.width: presetChip.selected ? 0 : 1
                            border.color: Theme.hairline
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: view.sources
                    KLPlainButton {
                        id: sourceChip
                        required property var modelData
                        readonly property bool selected: view.drag.dragSource === sourceChip.modelData.raw // qmllint disable unqualified
                        readonly property color ink: selected ? Theme.inkPrimary : Theme.inkMedium
                        objectName: "source_" + sourceChip.modelData.raw
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.preferredHeight: 40
                        onClicked: view.chooseSource(sourceChip.modelData.raw) // qmllint disable unqualified
                        contentItem: Item {
                            // A narrow chip elides the label rather than drawing past its edge.
                            RowLayout {
                                anchors.centerIn: parent
                                width: Math.min(implicitWidth, parent.width - 8)
                                spacing: 6
                                Icon {
                                    symbol: sourceChip.modelData.symbol
                                    size: 12
                                    color: sourceChip.ink
                                }
                                Text {
                                    Layout.fillWidth: true
                                    Layout.minimumWidth: 0
                                    text: sourceChip.modelData.text
                                    font: Theme.system(12.5, Font.DemiBold)
                                    color: sourceChip.ink
                                    elide: Text.ElideRight
                                }
                            }
                        }
                        background: Rectangle {
                            objectName: "sourceBackground"
                            radius: Theme.radiusSM
                            color: sourceChip.selected ? Theme.surfaceRaised : Theme.surface
                            border.width: 1
                            border.color: sourceChip.selected ? Ui.withOpacity(Theme.hudIce, 0.75) : Theme.hairlineLight
                        }
                    }
                }
            }
        }

        // ---- the timer card
        Rectangle {
            objectName: "timerCard"
            Layout.fillWidth: true
            implicitHeight: card.implicitHeight + 36
            radius: Theme.radiusMD
            color: Theme.surface
            border.width: 1
            border.color: Theme.hairline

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
                        text: String(view.drag.dragTargetLabel).toUpperCase()
                        textFormat: Text.PlainText
                        font: Theme.system(11, Font.DemiBold, 1.6)
                        color: Theme.inkMedium
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        objectName: "stateBadge"
                        text: view.stateLook.badge
                        font: Theme.mono(10.5, Font.Bold)
                        color: view.stateLook.badgeColour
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
                        text: view.timeText
                        font: Theme.figure(68, Font.Normal)
                        color: view.stateLook.timeColour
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
                    visible: view.statusText !== ""
                    text: view.statusText
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font: view.stateKind === 1 ? Theme.system(13, Font.Medium) : Theme.mono(10.5, Font.Medium)
                    color: view.stateKind === 1 ? Theme.warnAmber : Theme.inkMedium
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
                        { value: Ui.fixed(view.drag.currentDragSpeedKmh, 1), unit: "km/h",
                          caption: view.drag.dragSource, accent: Theme.inkPrimary },
                        { value: Ui.fixed(view.drag.dragPeakG, 2), unit: "G", caption: "Peak Accel",
                          accent: view.drag.dragPeakG > 0.45 ? Theme.redline : Theme.inkPrimary },
                        { value: Ui.fixed(view.drag.dragDistanceM, 0), unit: "m", caption: "Distance",
                          accent: Theme.inkPrimary }
                    ]
                }
            }
        }

        // ---- arm and reset
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            KLPlainButton {
                id: armButton
                objectName: "armButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 50
                onClicked: view.store.armDragTimer()
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "stopwatch.fill"
                            size: 14
                            color: Theme.inkPrimary
                        }
                        Text {
                            objectName: "armLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: view.stateKind === 0 ? "Arm Auto-Start Timer" : "Re-Arm Timer"
                            font: Theme.system(15, Font.DemiBold)
                            color: Theme.inkPrimary
                        }
                    }
                }
                background: Rectangle {
                    radius: Theme.radiusSM
                    color: Theme.redline
                }
            }
            KLPlainButton {
                objectName: "resetButton"
                Layout.preferredWidth: 78
                Layout.preferredHeight: 50
                onClicked: view.store.resetDragTimer()
                contentItem: Text {
                    text: "Reset"
                    font: Theme.system(14, Font.DemiBold)
                    color: Theme.inkHigh
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: Theme.radiusSM
                    color: Theme.surface
                    border.width: 1
                    border.color: Theme.hairline
                }
            }
        }

        // ---- personal bests
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            KLSectionHeader {
                objectName: "recordsHeader"
                Layout.fillWidth: true
                title: "Personal Best Times"
                trailing: view.allRecords.length + " saved"
            }
            Text {
                objectName: "emptyRecords"
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                visible: view.allRecords.length === 0
                text: "No recorded runs yet. Arm the timer — timing starts automatically on launch or threshold speed."
                wrapMode: Text.Wrap
                font: Theme.system(13, Font.Normal)
                color: Theme.inkMedium
            }
            Repeater {
                model: view.shownRecords
                ColumnLayout {
                    id: recordRow
                    required property var modelData
                    required property int index
                    readonly property bool first: index === 0
                    objectName: "record"
                    Layout.fillWidth: true
                    spacing: 0
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        Layout.bottomMargin: 8
                        spacing: 12
                        Rectangle {
                            objectName: "rankBadge"
                            implicitWidth: 28
                            implicitHeight: 28
                            radius: 14
                            color: recordRow.first ? Theme.inkPrimary : Theme.surfaceRaised
                            Text {
                                objectName: "rankText"
                                anchors.centerIn: parent
                                text: (recordRow.index < 9 ? "0" : "") + (recordRow.index + 1)
                                font: Theme.mono(12, Font.Bold)
                                color: recordRow.first ? Theme.canvas : Theme.inkMedium
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                objectName: "recordTitle"
                                Layout.fillWidth: true
                                text: recordRow.modelData.discipline + " · " + recordRow.modelData.mapLabel
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font: Theme.system(14, Font.DemiBold)
                                color: Theme.inkPrimary
                            }
                            Text {
                                objectName: "recordDetail"
                                Layout.fillWidth: true
                                text: recordRow.modelData.source + " · Peak " + Ui.fixed(recordRow.modelData.peakG, 2)
                                      + " G · " + Ui.fixed(recordRow.modelData.distanceM, 0) + " m"
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font: Theme.system(11.5, Font.Normal)
                                color: Theme.inkMedium
                            }
                        }
                        Text {
                            objectName: "recordTime"
                            text: Ui.fixed(recordRow.modelData.elapsedSec, 2) + " s"
                            font: Theme.figure(20, Font.DemiBold)
                            color: recordRow.first ? Theme.okGreen : Theme.inkPrimary
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: Theme.hairlineLight
                    }
                }
            }
        }
    }
}
