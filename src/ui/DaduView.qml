import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kylith.Ui

// The Dadu tab: what the poll loop and the power model keep in the store, read straight from it.
// Thresholds compare the stored value (CV, Nm, bar, kPa, °C, V), never the one shown in the
// user's unit, so a unit change never moves a colour.
Flickable {
    id: view
    objectName: "daduView"
    required property AppStore store

    readonly property var live: store.live
    readonly property var mapState: store.map
    readonly property var profile: store.dyno.dynoParams
    // The slot the ECU reports, as its texts; empty when there is none or it names no slot.
    readonly property var appliedSlot: mapState.appliedMapSlot === null || mapState.appliedMapSlot === undefined
                                       ? ({}) : Ui.mapSlot(mapState.appliedMapSlot)
    readonly property int appliedRaw: appliedSlot.rawValue !== undefined ? appliedSlot.rawValue : 0

    readonly property string pollingText: live.isLivePolling
                                          ? "Polling 0x7E0 @ " + Ui.fixed(live.pollHz, 1) + " Hz"
                                          : "Polling Paused · Tap Start"
    // First rule that holds: immobilizer, cold-engine cap, then the applied slot's title.
    readonly property string badgeKind: mapState.isImmoActive ? "immo"
                                        : mapState.coldEngineCapped ? "cold" : "plain"
    readonly property string plainBadgeText: appliedSlot.title !== undefined ? appliedSlot.title
                                                                             : "UDS 31 01 FD 01..04"
    readonly property bool immoEnabled: mapState.isImmoActive || mapState.canArmImmoLock

    // The conversions are calls: the binding reads the unit itself to follow a change of unit.
    readonly property string powerText: {
        live.powerUnit
        return live.livePowerCv > 0.5 ? Ui.fixed(live.displayPower(live.livePowerCv), 0) : "0"
    }
    readonly property string torqueText: {
        live.torqueUnit
        return live.liveComputedNm > 1 ? Ui.fixed(live.displayTorque(live.liveComputedNm), 0) : "0"
    }
    // A tile's PID, figure and colour by its name.
    function tileReading(name) {
        switch (name) {
        case "speed": return { pid: "010D", value: Ui.fixed(live.speedKmh, 0), accent: Theme.inkPrimary }
        case "maf": return { pid: "0110", value: Ui.fixed(live.mafGramsPerSec, 1), accent: Theme.hudIce }
        case "rail": return { pid: "0123", value: Ui.fixed(live.railBar, 0),
                              accent: live.railBar > 1650 ? Theme.hudIce : Theme.inkPrimary }
        case "map": return { pid: "010B", value: Ui.fixed(live.mapKpa, 0), accent: Theme.inkPrimary }
        case "coolant": return { pid: "0105", value: Ui.fixed(live.coolantC, 0),
                                 accent: live.coolantC > 105 ? Theme.redline : Theme.inkPrimary }
        case "iat": return { pid: "010F", value: Ui.fixed(live.iatC, 0),
                             accent: live.iatC > 65 ? Theme.warnAmber : Theme.inkPrimary }
        case "pedal": return { pid: pedalPidText, value: Ui.fixed(live.pedalPct, 1), accent: Theme.inkPrimary }
        default: return { pid: "ATRV", value: live.batteryVolts > 0 ? Ui.fixed(live.batteryVolts, 2) : "—",
                          accent: batteryAccent }
        }
    }
    readonly property string pedalPidText: !live.usesPid49Pedal ? "0111"
                                           : live.pedalRawPct <= 0.1 ? "0149"
                                           : "0149 · " + Ui.fixed(live.pedalRawPct, 1) + "%"
    readonly property color batteryAccent: live.batteryVolts >= 13.2 ? Theme.okGreen
                                           : live.batteryVolts > 0 && live.batteryVolts < 11.8 ? Theme.redline
                                           : Theme.inkPrimary

    // The IMMO button: hand the car back to MAP 1 when locked, otherwise go arm it on the Map tab.
    function immoTapped() {
        if (mapState.isImmoActive)
            store.startSelectMap(1)
        else if (mapState.canArmImmoLock)
            store.selectedTab = AppStore.Tab.map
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

        // ---- header: title, polling line, Start / Pause
        RowLayout {
            Layout.fillWidth: true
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
                    text: view.pollingText
                    font: Theme.mono(11.5, Font.Medium)
                    color: view.live.isLivePolling ? Theme.okGreen : Theme.inkLow
                }
            }
            Item { Layout.fillWidth: true }
            KLPlainButton {
                id: pollButton
                objectName: "pollButton"
                readonly property color ink: view.live.isLivePolling ? Theme.inkPrimary : Theme.canvas
                Layout.preferredHeight: 40
                leftPadding: 16
                rightPadding: 16
                implicitHeight: 40
                onClicked: view.store.toggleLivePolling()
                contentItem: Row {
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: view.live.isLivePolling ? "pause.fill" : "play.fill"
                        size: 12
                        color: pollButton.ink
                    }
                    Text {
                        objectName: "pollLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: view.live.isLivePolling ? "Pause" : "Start Dadu"
                        font: Theme.system(13.5, Font.DemiBold)
                        color: pollButton.ink
                    }
                }
                background: Rectangle {
                    objectName: "pollBackground"
                    radius: Theme.radiusSM
                    color: view.live.isLivePolling ? Theme.redline : Theme.inkPrimary
                }
            }
        }

        // ---- quick map switch
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                Text {
                    text: "QUICK MAP SWITCH"
                    font: Theme.system(10.5, Font.DemiBold, 1.4)
                    color: Theme.inkMedium
                }
                Item { Layout.fillWidth: true }
                // Immobilizer badge
                KLCapsuleBadge {
                    objectName: "immoBadge"
                    visible: view.badgeKind === "immo"
                    text: view.mapState.immoLockedBadgeText
                    tint: Theme.redline
                    fillOpacity: 0.16
                    borderOpacity: 0.75
                }
                // Cold-engine cap badge
                KLCapsuleBadge {
                    objectName: "coldBadge"
                    visible: view.badgeKind === "cold"
                    symbol: "thermometer.snowflake"
                    text: "COLD <70°C · Capped to M2"
                    tint: Theme.warnAmber
                    borderOpacity: 0.65
                }
                Text {
                    objectName: "plainBadge"
                    visible: view.badgeKind === "plain"
                    text: view.plainBadgeText
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font: Theme.mono(10, Font.Medium)
                    color: Theme.inkLow
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: [{ raw: 1, tag: "V4" }, { raw: 2, tag: "GHOST" }, { raw: 3, tag: "FLAME" },
                            { raw: 4, tag: "BEAST" }]
                    KLPlainButton {
                        id: slotButton
                        required property var modelData
                        readonly property bool hot: modelData.raw >= 3
                        readonly property bool active: view.appliedRaw === modelData.raw // qmllint disable unqualified
                        readonly property color fill: active ? (hot ? Theme.redline : Theme.inkPrimary) : Theme.surface
                        readonly property color codeInk: active ? (hot ? Theme.inkPrimary : Theme.canvas)
                                                                : (hot ? Theme.redline : Theme.inkPrimary)
                        readonly property color tagInk: active ? (hot ? Ui.withOpacity(Theme.inkPrimary, 0.85)
                                                                      : Ui.withOpacity(Theme.canvas, 0.75))
                                                               : Theme.inkLow
                        objectName: "slotButton" + modelData.raw
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.preferredHeight: 44
                        // The delegate reads the screen by its id, which Qt 6.4's qmllint does not follow.
                        enabled: !view.mapState.isSwitchingMap // qmllint disable unqualified
                        onClicked: view.store.startSelectMap(modelData.raw) // qmllint disable unqualified
                        contentItem: Item {
                            Column {
                                anchors.centerIn: parent
                                spacing: 2
                                Text {
                                    objectName: "code"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: Ui.mapSlot(slotButton.modelData.raw).shortCode
                                    font: Theme.mono(14, Font.Bold)
                                    color: slotButton.codeInk
                                }
                                Text {
                                    objectName: "tag"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: slotButton.modelData.tag
                                    font: Theme.system(8.5, Font.DemiBold, 0.6)
                                    color: slotButton.tagInk
                                }
                            }
                        }
                        background: Rectangle {
                            radius: Theme.radiusSM
                            color: slotButton.fill
                            border.width: 1
                            border.color: slotButton.active ? slotButton.fill : Theme.hairline
                        }
                    }
                }
                KLPlainButton {
                    id: immoButton
                    objectName: "immoButton"
                    readonly property bool locked: view.mapState.isImmoActive
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 44
                    enabled: view.immoEnabled
                    disabledOpacity: 0.45
                    onClicked: view.immoTapped()
                    contentItem: Item {
                        Column {
                            anchors.centerIn: parent
                            spacing: 2
                            Icon {
                                objectName: "immoSymbol"
                                anchors.horizontalCenter: parent.horizontalCenter
                                symbol: "lock.shield.fill"
                                size: 13
                                font.bold: true
                                color: immoButton.locked ? Theme.inkPrimary
                                                         : view.mapState.canArmImmoLock ? Theme.warnAmber : Theme.inkLow
                            }
                            Text {
                                objectName: "immoText"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: immoButton.locked ? "IMMO" : "M5"
                                font: Theme.system(8.5, Font.DemiBold, 0.6)
                                color: immoButton.locked ? Ui.withOpacity(Theme.inkPrimary, 0.9) : Theme.inkLow
                            }
                        }
                    }
                    background: Rectangle {
                        objectName: "immoBackground"
                        radius: Theme.radiusSM
                        color: immoButton.locked ? Theme.redline : Theme.surface
                        border.width: 1
                        border.color: immoButton.locked ? Theme.redline
                                      : view.mapState.canArmImmoLock ? Ui.withOpacity(Theme.warnAmber, 0.65)
                                      : Theme.hairlineLight
                    }
                }
            }
        }

        // ---- tachometer
        KLInstrumentTachometer {
            objectName: "tachometer"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            Layout.preferredWidth: Math.min(268, content.width)
            Layout.preferredHeight: Math.min(268, content.width)
            rpm: view.live.rpm
            maxRpm: 6000
            redlineStart: 4800
            subtitle: "2.7 TDI · EDC17CP14"
            activeMapLabel: view.mapState.activeMapBadge
        }

        // ---- power, torque, boost
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: triptych.implicitHeight
            radius: Theme.radiusMD
            color: Theme.surface
            border.width: 1
            border.color: Theme.hairline
            KLTechnicalTriptych {
                id: triptych
                objectName: "triptych"
                x: 14
                width: parent.width - 28
                items: [
                    { value: view.powerText, unit: view.live.powerUnit,
                      caption: "Power · " + view.live.livePowerSource,
                      accent: view.live.livePowerCv > 240 ? Theme.redline : Theme.inkPrimary },
                    { value: view.torqueText, unit: view.live.torqueUnit, caption: "Dadu Torque",
                      accent: Theme.hudIce },
                    { value: view.live.boostText(view.live.boostBar), unit: view.live.boostUnit,
                      caption: "Boost (010B)",
                      accent: view.live.boostBar > 1.75 ? Theme.redline : Theme.inkPrimary }
                ]
            }
        }

        KLSectionHeader {
            objectName: "telemetryHeader"
            Layout.fillWidth: true
            title: "Engine Telemetry & Thermal"
            trailing: Ui.truncated(view.profile.massKg) + " KG · " + String(view.profile.engineType).toUpperCase()
        }

        // ---- the eight metric tiles, two a row
        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 10
            rowSpacing: 10
            // The tiles are fixed; each reads its own figures, so a poll round updates them in
            // place rather than building all eight again.
            Repeater {
                model: [
                    { name: "speed", title: "Vehicle Speed", unit: "km/h" },
                    { name: "maf", title: "MAF Air Flow", unit: "g/s" },
                    { name: "rail", title: "Fuel Rail Press.", unit: "bar" },
                    { name: "map", title: "Boost Abs / MAP", unit: "kPa" },
                    { name: "coolant", title: "Coolant Temp", unit: "°C" },
                    { name: "iat", title: "Intake Air (IAT)", unit: "°C" },
                    { name: "pedal", title: "Accelerator Pedal", unit: "%" },
                    { name: "battery", title: "Battery Voltage", unit: "V" }
                ]
                Rectangle {
                    id: tile
                    required property var modelData
                    readonly property var reading: view.tileReading(modelData.name) // qmllint disable unqualified
                    objectName: "tile_" + modelData.name
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 10
                    implicitHeight: tileColumn.implicitHeight + 24
                    radius: Theme.radiusMD
                    color: Theme.surface
                    border.width: 1
                    border.color: Theme.hairlineLight
                    Column {
                        id: tileColumn
                        x: 12
                        y: 12
                        width: tile.width - 24
                        spacing: 6
                        RowLayout {
                            width: parent.width
                            Text {
                                Layout.fillWidth: true
                                text: tile.modelData.title.toUpperCase()
                                font: Theme.system(10, Font.DemiBold, 0.8)
                                color: Theme.inkMedium
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Text {
                                objectName: "pid"
                                text: tile.reading.pid
                                font: Theme.mono(9.5, Font.Medium)
                                color: Theme.inkLow
                            }
                        }
                        Item {
                            width: parent.width
                            height: tileValue.height
                            Text {
                                id: tileValue
                                objectName: "value"
                                width: parent.width - tileUnit.width - 4
                                text: tile.reading.value
                                textFormat: Text.PlainText
                                font: Theme.figure(26, Font.Normal)
                                // Down to 75 % before it is cut.
                                fontSizeMode: Text.HorizontalFit
                                minimumPointSize: Theme.fontPoints(26 * 0.75)
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                color: tile.reading.accent
                            }
                            Text {
                                id: tileUnit
                                x: tileValue.contentWidth + 4
                                y: tileValue.baselineOffset - baselineOffset
                                text: tile.modelData.unit
                                font: Theme.system(12, Font.Medium)
                                color: Theme.inkMedium
                            }
                        }
                    }
                }
            }
        }
    }
}
