import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kylith.Ui

// The Map tab: which calibration the ECU reports, MAP 1–4, the MAP 5 immobilizer lock (armed
// only through the two-step sheet), the hand-back to the cruise stalk and the last raw frame.
// Every decision about the ECU is the store's; the screen starts operations and shows state.
Item {
    id: view
    required property AppStore store

    // View-local: false each time the tab is shown.
    property bool showImmoConfirmSheet: false
    property bool immoStep1Confirmed: false

    // Shown until a read finds the patch: before the first read as well as after a stock answer.
    readonly property string patchNoticeTitle: "Plexmap Patch Not Detected"
    readonly property string patchNoticeDetail: "Live map switching needs the Plexmap patch on the engine ECU. Tap Read to check again."

    readonly property var map: store.map
    readonly property bool immo: map.isImmoActive
    readonly property bool armable: !immo && map.canArmImmoLock
    readonly property bool dimmed: !immo && !map.canArmImmoLock
    readonly property var applied: map.appliedMapSlot
    readonly property alias immoSheet: immoDrawer
    readonly property alias flickable: flick

    function isActive(slot) { return applied !== null && applied === slot }
    function isRequested(slot) { return map.requestedMapSlot !== null && map.requestedMapSlot === slot }
    function isHot(slot) { return slot === 3 || slot === 4 }

    // A tap on the lock card, with the lock state read again at the moment of the tap.
    function lockCardTapped() {
        if (map.isImmoActive) {
            store.startSelectMap(1)
        } else if (map.canArmImmoLock) {
            Ui.hapticWarning()
            immoStep1Confirmed = false
            showImmoConfirmSheet = true
        }
    }
    function confirmArm() {
        showImmoConfirmSheet = false
        immoStep1Confirmed = false
        store.startSelectMap(5)
    }

    // While the tab is shown: one zero-rpm probe each time the link comes up.
    Component.onCompleted: if (store.connection.isConnected) store.startProbeZeroRpm()
    Connections {
        target: view.store.connection
        function onIsConnectedChanged() {
            if (view.store.connection.isConnected)
                view.store.startProbeZeroRpm()
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: page.implicitHeight + 12 + 28
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        ColumnLayout {
            id: page
            x: Theme.gutter
            y: 12
            width: flick.width - 2 * Theme.gutter
            spacing: 20

            // ---- 1. active-map header
            Rectangle {
                objectName: "mapHeader"
                Layout.fillWidth: true
                Layout.preferredHeight: header.implicitHeight + 32
                radius: Theme.radiusMD
                color: Theme.surface
                border.width: view.immo ? 1.5 : 1
                border.color: view.immo ? Ui.withOpacity(Theme.redline, 0.85) : Theme.hairline
                ColumnLayout {
                    id: header
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12
                    RowLayout {
                        Layout.fillWidth: true
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            spacing: 4
                            Text {
                                objectName: "headerCaption"
                                text: view.immo ? "SECURITY IMMOBILIZER" : "ACTIVE CALIBRATION"
                                font: Theme.system(10.5, Font.DemiBold, 1.6)
                                color: view.immo ? Theme.warnAmber : Theme.inkMedium
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 10
                                Text {
                                    id: figure
                                    objectName: "headerFigure"
                                    Layout.alignment: Qt.AlignBaseline
                                    text: view.immo ? "LOCKED" : view.applied === null ? "STANDBY" : "MAP " + view.applied
                                    font: Theme.figure(38, Font.Normal)
                                    color: view.applied === null || view.applied < 3 ? Theme.inkPrimary : Theme.redline
                                }
                                Text {
                                    objectName: "headerSubtitle"
                                    readonly property var slotInfo: view.applied !== null ? Ui.mapSlot(view.applied) : ({})
                                    visible: text !== ""
                                    Layout.alignment: Qt.AlignBaseline
                                    Layout.fillWidth: true
                                    text: view.immo ? "NO-START" : (slotInfo.title || "")
                                    textFormat: Text.PlainText
                                    font: view.immo ? Theme.mono(13, Font.Bold) : Theme.system(15, Font.Medium)
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPointSize: Theme.fontPoints(15 * 0.75)
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                    color: view.immo ? Theme.warnAmber : Theme.inkHigh
                                }
                            }
                            // The lock's badge when IMMO, else the EEPROM one.
                            KLCapsuleBadge {
                                objectName: "headerBadge"
                                visible: view.immo || view.map.eepromPersisted
                                Layout.topMargin: 2
                                symbol: view.immo ? "" : "externaldrive.badge.checkmark"
                                text: view.immo ? view.map.immoLockedBadgeText : "DFlash EEPROM Persisted"
                                font: view.immo ? Theme.mono(10.5, Font.Bold) : Theme.mono(10, Font.Bold)
                                tint: view.immo ? Theme.redline : Theme.okGreen
                                fillOpacity: view.immo ? 0.16 : 0.12
                                borderOpacity: view.immo ? 0.8 : 0.5
                                horizontalPadding: view.immo ? 10 : 9
                                verticalPadding: view.immo ? 5 : 4
                                spacing: 5
                            }
                            KLCapsuleBadge {
                                objectName: "coldLine"
                                visible: view.map.coldEngineCapped && !view.immo
                                Layout.topMargin: 2
                                symbol: "thermometer.snowflake"
                                symbolSize: 11
                                text: "COLD <70°C · Capped to M2"
                                font: Theme.mono(10.5, Font.Bold)
                                tint: Theme.warnAmber
                                borderOpacity: 0.65
                                horizontalPadding: 10
                                verticalPadding: 5
                                spacing: 6
                            }
                        }
                        Item { Layout.fillWidth: true }
                        KLPlainButton {
                            objectName: "readButton"
                            enabled: !view.map.isSwitchingMap
                            Layout.alignment: Qt.AlignTop
                            Layout.preferredHeight: 36
                            leftPadding: 12
                            rightPadding: 12
                            background: Rectangle {
                                radius: Theme.radiusSM
                                color: Theme.frosted
                                border.width: 1
                                border.color: Theme.hairline
                            }
                            contentItem: Row {
                                spacing: 6
                                KLActivityIndicator {
                                    objectName: "readSpinner"
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: view.map.isSwitchingMap
                                    width: 14
                                    height: 14
                                    tint: Theme.inkPrimary
                                }
                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: !view.map.isSwitchingMap
                                    symbol: "arrow.clockwise"
                                    size: 13
                                    color: Theme.inkPrimary
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Read"
                                    font: Theme.system(12.5, Font.DemiBold)
                                    color: Theme.inkPrimary
                                }
                            }
                            onClicked: view.store.startReadActiveMap(false)
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 1
                        color: Theme.hairlineLight
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Icon {
                            objectName: "statusIcon"
                            readonly property var patch: view.map.plexmapPatchDetected
                            symbol: view.immo ? "lock.shield.fill" : patch === true ? "checkmark.seal.fill" : "info.circle"
                            size: 13
                            color: view.immo ? Theme.redline : patch === true ? Theme.okGreen
                                   : patch === null ? Theme.inkMedium : Theme.warnAmber
                        }
                        Text {
                            objectName: "mapStatusText"
                            Layout.fillWidth: true
                            text: view.map.mapStatusText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Theme.system(12.5)
                            color: Theme.inkHigh
                        }
                    }
                }
            }

            // ---- 2. patch notice
            Rectangle {
                objectName: "patchNotice"
                visible: view.map.plexmapPatchDetected !== true
                Layout.fillWidth: true
                Layout.preferredHeight: notice.implicitHeight + 28
                radius: Theme.radiusMD
                color: Ui.withOpacity(Theme.warnAmber, 0.08)
                border.width: 1
                border.color: Ui.withOpacity(Theme.warnAmber, 0.55)
                ColumnLayout {
                    id: notice
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Icon {
                            symbol: "lock.fill"
                            size: 13
                            font.weight: Font.Bold
                            color: Theme.warnAmber
                        }
                        Text {
                            objectName: "patchNoticeTitle"
                            Layout.fillWidth: true
                            text: view.patchNoticeTitle
                            wrapMode: Text.Wrap
                            font: Theme.system(13, Font.DemiBold)
                            color: Theme.inkPrimary
                        }
                    }
                    Text {
                        objectName: "patchNoticeDetail"
                        Layout.fillWidth: true
                        text: view.patchNoticeDetail
                        wrapMode: Text.Wrap
                        font: Theme.system(11.5)
                        color: Theme.inkMedium
                    }
                }
            }

            // ---- 3. driving slots
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                KLSectionHeader {
                    Layout.fillWidth: true
                    title: "Dadu Calibration Slots"
                    trailing: "UDS 31 01 FD 01..04"
                }
                Repeater {
                    model: [1, 2, 3, 4]
                    // Qt 6.4's qmllint takes the screen's id inside a delegate for an unknown name.
                    // qmllint disable unqualified
                    KLPlainButton {
                        id: slotRow
                        required property int modelData
                        readonly property int slot: modelData
                        readonly property var info: Ui.mapSlot(slot)
                        readonly property bool active: view.isActive(slot)
                        readonly property bool hot: view.isHot(slot)
                        readonly property string tag: active ? "APPLIED"
                                                     : view.isRequested(slot) && view.map.isSwitchingMap ? "SENDING" : ""
                        readonly property color tagColour: active ? (hot ? Theme.redline : Theme.okGreen) : Theme.warnAmber
                        readonly property color tileFill: active ? (hot ? Theme.redline : Theme.inkPrimary) : Theme.surfaceRaised
                        readonly property color tileInk: active ? (hot ? Theme.inkPrimary : Theme.canvas)
                                                                : (hot ? Theme.redline : Theme.inkPrimary)
                        readonly property color borderColour: active ? (hot ? Theme.redline : Theme.inkPrimary) : Theme.hairline
                        objectName: "slotRow" + slot
                        enabled: !view.map.isSwitchingMap
                        Layout.fillWidth: true
                        padding: 12
                        background: Rectangle {
                            objectName: "rowBackground"
                            radius: Theme.radiusMD
                            color: slotRow.active ? "black" : Theme.surface
                            border.width: slotRow.active ? 1.4 : 1
                            border.color: slotRow.borderColour
                            Behavior on color { ColorAnimation { duration: Ui.animationsEnabled ? Theme.detentSpring.durationMs : 0 } }
                        }
                        contentItem: RowLayout {
                            spacing: 14
                            Rectangle {
                                objectName: "tile"
                                Layout.preferredWidth: 46
                                Layout.preferredHeight: 46
                                radius: Theme.radiusSM
                                color: slotRow.tileFill
                                Text {
                                    objectName: "tileText"
                                    anchors.centerIn: parent
                                    text: "0" + slotRow.slot
                                    font: Theme.figure(22, Font.DemiBold)
                                    color: slotRow.tileInk
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 3
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 8
                                    Text {
                                        Layout.fillWidth: true
                                        Layout.maximumWidth: implicitWidth
                                        text: slotRow.info.code + " · " + slotRow.info.title
                                        textFormat: Text.PlainText
                                        font: Theme.system(15, Font.DemiBold)
                                        fontSizeMode: Text.HorizontalFit
                                        minimumPointSize: Theme.fontPoints(15 * 0.82)
                                        maximumLineCount: 1
                                        elide: Text.ElideRight
                                        color: Theme.inkPrimary
                                    }
                                    Text {
                                        objectName: "slotTag"
                                        visible: slotRow.tag !== ""
                                        text: slotRow.tag
                                        font: Theme.mono(9.5, Font.Bold)
                                        color: slotRow.tagColour
                                    }
                                    Item { Layout.fillWidth: true }
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: slotRow.info.specLine
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font: Theme.system(12)
                                    color: Theme.inkMedium
                                }
                            }
                            Item { Layout.preferredWidth: 6 } // at least this much space before the tags
                            ColumnLayout {
                                spacing: 2
                                Text {
                                    Layout.alignment: Qt.AlignRight
                                    text: String(slotRow.info.udsDisplayFrame).slice(-5)
                                    font: Theme.mono(11, Font.DemiBold)
                                    color: Theme.inkHigh
                                }
                                Text {
                                    Layout.alignment: Qt.AlignRight
                                    text: slotRow.info.stalkRpmTag
                                    font: Theme.mono(9.5, Font.Normal)
                                    color: Theme.inkLow
                                }
                            }
                        }
                        onClicked: view.store.startSelectMap(slotRow.slot)
                    }
                    // qmllint enable unqualified
                }
            }

            // ---- 4. the immobilizer lock
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                KLSectionHeader {
                    Layout.fillWidth: true
                    title: "Anti-Theft Security Lock"
                    trailing: "UDS 31 01 FD 02 05"
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    KLPlainButton {
                        id: lockCard
                        objectName: "lockCard"
                        enabled: !view.dimmed && !view.map.isSwitchingMap
                        // Its own looks: dimmed is drawn at 0.52; switching leaves it opaque.
                        disabledOpacity: 1
                        opacity: view.dimmed ? 0.52 : 1
                        Layout.fillWidth: true
                        padding: 13
                        background: Rectangle {
                            objectName: "lockBackground"
                            radius: Theme.radiusMD
                            color: view.immo ? "black" : Theme.surface
                            border.width: view.immo ? 1.6 : 1
                            border.color: view.immo ? Theme.redline : view.dimmed ? Theme.hairlineLight
                                                                                  : Ui.withOpacity(Theme.warnAmber, 0.7)
                        }
                        contentItem: RowLayout {
                            spacing: 14
                            Rectangle {
                                Layout.preferredWidth: 46
                                Layout.preferredHeight: 46
                                radius: Theme.radiusSM
                                color: view.immo ? Theme.redline : Theme.surfaceRaised
                                Icon {
                                    objectName: "lockIcon"
                                    anchors.centerIn: parent
                                    symbol: view.immo ? "lock.shield.fill" : "lock.shield"
                                    size: 20
                                    font.weight: Font.DemiBold
                                    color: view.immo ? Theme.inkPrimary : view.dimmed ? Theme.inkLow : Theme.warnAmber
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 3
                                Text {
                                    Layout.fillWidth: true
                                    text: "MAP 5 · IMMO LOCK (ANTI-THEFT)"
                                    font: Theme.system(14.5, Font.DemiBold)
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPointSize: Theme.fontPoints(14.5 * 0.82)
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                    color: view.dimmed ? Theme.inkMedium : Theme.inkPrimary
                                }
                                Text {
                                    objectName: "lockStateText"
                                    visible: !view.dimmed
                                    Layout.fillWidth: true
                                    text: view.immo ? (view.map.eepromPersisted
                                                       ? "LOCKED (EEPROM) · NO-START — Tap here or MAP 1–4 to unlock"
                                                       : "LOCKED · NO-START — Tap here or MAP 1–4 to unlock")
                                                    : "0 RPM · 0 km/h verified — Tap for 2-step IMMO Lock"
                                    wrapMode: Text.Wrap
                                    maximumLineCount: view.immo ? 100 : 2
                                    elide: Text.ElideRight
                                    font: Theme.system(12, view.immo ? Font.DemiBold : Font.Normal)
                                    color: view.immo ? Theme.warnAmber : Theme.okGreen
                                }
                                Row {
                                    visible: view.dimmed
                                    spacing: 5
                                    Icon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        symbol: "hand.raised.fill"
                                        size: 10
                                        color: Theme.warnAmber
                                    }
                                    Text {
                                        objectName: "lockDimmedText"
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: "Stop engine (0 RPM) to arm IMMO"
                                        font: Theme.mono(10.5, Font.Bold)
                                        color: Theme.warnAmber
                                    }
                                }
                            }
                            Item { Layout.preferredWidth: 6 } // at least this much space before the tags
                            ColumnLayout {
                                spacing: 2
                                Text {
                                    objectName: "lockUpperTag"
                                    Layout.alignment: Qt.AlignRight
                                    text: view.immo ? "LOCKED" : view.armable ? "FD 02 05" : "DISABLED"
                                    font: Theme.mono(10, Font.Bold)
                                    color: view.immo ? Theme.redline : view.armable ? Theme.inkHigh : Theme.warnAmber
                                }
                                Text {
                                    objectName: "lockLowerTag"
                                    Layout.alignment: Qt.AlignRight
                                    text: view.immo ? (view.map.eepromPersisted ? "EEPROM" : "NO-START")
                                                    : view.armable ? "2-STEP" : "0 RPM REQ"
                                    font: Theme.mono(9, Font.DemiBold)
                                    color: view.immo ? Theme.warnAmber : Theme.inkLow
                                }
                            }
                        }
                        onClicked: view.lockCardTapped()
                    }
                    KLPlainButton {
                        objectName: "verifyButton"
                        visible: view.store.connection.isConnected && view.dimmed
                        Layout.fillWidth: true
                        Layout.preferredHeight: 36
                        background: Rectangle {
                            radius: Theme.radiusSM
                            color: Theme.surface
                            border.width: 1
                            border.color: Theme.hairlineLight
                        }
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: 6
                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: "arrow.clockwise"
                                    size: 11
                                    color: Theme.inkHigh
                                }
                                Text {
                                    objectName: "verifyText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Verify 0 RPM / 0 km/h Dadu (" + Ui.truncated(view.store.live.rpm) + " RPM · "
                                          + Ui.truncated(view.store.live.speedKmh) + " km/h)"
                                    font: Theme.mono(10.5, Font.DemiBold)
                                    color: Theme.inkHigh
                                }
                            }
                        }
                        onClicked: {
                            Ui.hapticTap()
                            view.store.startProbeZeroRpm()
                        }
                    }
                }
            }

            // ---- 5. hand-back to the cruise stalk
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                KLSectionHeader {
                    Layout.fillWidth: true
                    title: "OEM Stalk Handover · RES+ / SET-"
                    trailing: "UDS 31 01 FD 00"
                }
                KLPlainButton {
                    id: stalk
                    objectName: "stalkCard"
                    readonly property bool wheel: view.map.controlSource === 0
                    enabled: !view.map.isSwitchingMap
                    Layout.fillWidth: true
                    padding: 14
                    background: Rectangle {
                        objectName: "stalkBackground"
                        radius: Theme.radiusMD
                        color: Theme.surface
                        border.width: 1.2
                        border.color: stalk.wheel ? Ui.withOpacity(Theme.okGreen, 0.75) : Theme.hairline
                    }
                    contentItem: RowLayout {
                        spacing: 14
                        Rectangle {
                            Layout.preferredWidth: 38
                            Layout.preferredHeight: 38
                            radius: Theme.radiusSM
                            color: Theme.surfaceRaised
                            Icon {
                                objectName: "stalkIcon"
                                anchors.centerIn: parent
                                symbol: "steeringwheel"
                                size: 18
                                font.weight: Font.DemiBold
                                color: stalk.wheel ? Theme.okGreen : Theme.inkPrimary
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: "Return to Cruise Stalk (Tempomat)"
                                wrapMode: Text.Wrap
                                font: Theme.system(15, Font.DemiBold)
                                color: Theme.inkPrimary
                            }
                            Text {
                                Layout.fillWidth: true
                                text: "Hand over live switching to Audi Tempomat RES+ / SET- stalk (MAP 0)"
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font: Theme.system(12)
                                color: Theme.inkMedium
                            }
                        }
                        Text {
                            text: "FD 00"
                            font: Theme.mono(11, Font.DemiBold)
                            color: Theme.inkMedium
                        }
                    }
                    onClicked: view.store.startReleaseToSteeringWheelButtons()
                }
            }

            // ---- 6. the last raw map frame
            Rectangle {
                objectName: "diagnosticStrip"
                Layout.fillWidth: true
                Layout.preferredHeight: strip.implicitHeight + 24
                radius: Theme.radiusXS
                color: Theme.surface
                border.width: 1
                border.color: Theme.hairlineLight
                ColumnLayout {
                    id: strip
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 6
                    RowLayout {
                        Layout.fillWidth: true
                        // Takes the room the label leaves (the flexible space), cut before the label is.
                        Text {
                            Layout.fillWidth: true
                            text: "CAN 0x7E0 → 0x7E8 · LAST UDS FRAME"
                            elide: Text.ElideRight
                            font: Theme.system(10, Font.DemiBold, 1.2)
                            color: Theme.inkLow
                        }
                        Text {
                            objectName: "controlSourceLabel"
                            text: view.map.controlSourceLabel
                            textFormat: Text.PlainText
                            font: Theme.mono(10)
                            color: Theme.inkMedium
                        }
                    }
                    Text {
                        objectName: "rawFrame"
                        Layout.fillWidth: true
                        text: view.map.mapLastRawFrame
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font: Theme.mono(11.5)
                        color: Theme.inkHigh
                    }
                }
            }
        }
    }

    // ---- the two-step sheet, half the window high; every way it closes unticks Step 1
    Drawer {
        id: immoDrawer
        edge: Qt.BottomEdge
        width: view.Window.width
        height: view.Window.height / 2
        modal: true
        dragMargin: 0 // it opens only from an armable lock card
        enter: Transition { NumberAnimation { property: "position"; to: 1; duration: Ui.animationsEnabled ? 260 : 0 } }
        exit: Transition { NumberAnimation { property: "position"; to: 0; duration: Ui.animationsEnabled ? 220 : 0 } }
        // Unticked as soon as it starts closing, so Step 2 cannot arm from a sheet on its way out.
        onAboutToHide: view.immoStep1Confirmed = false
        onClosed: {
            view.showImmoConfirmSheet = false
            view.immoStep1Confirmed = false
        }
        background: Rectangle { color: Theme.canvas; radius: Theme.radiusMD }
        ImmoTwoStepConfirmSheet {
            anchors.fill: parent
            rpm: view.store.live.rpm
            speedKmh: view.store.live.speedKmh
            step1Confirmed: view.immoStep1Confirmed
            onStep1Toggled: function(confirmed) { view.immoStep1Confirmed = confirmed }
            onCancelRequested: view.showImmoConfirmSheet = false
            onConfirmArmRequested: view.confirmArm()
        }
    }
    onShowImmoConfirmSheetChanged: showImmoConfirmSheet ? immoDrawer.open() : immoDrawer.close()
}
