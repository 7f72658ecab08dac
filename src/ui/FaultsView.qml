import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kylith.Ui

// The Faults tab: scan and clear across the selected modules, each module's result on its chip,
// the decoded faults grouped by module, and the raw adapter log of the last run. Everything shown
// is the store's; the screen keeps only whether the clear confirmation and the raw log are open.
Flickable {
    id: view
    objectName: "faultsView"
    required property AppStore store

    readonly property var faults: store.faults
    readonly property bool busy: faults.isScanningFaults || faults.isClearingFaults
    property bool confirmClear: false
    property bool showRawDebug: false
    readonly property alias clearDialog: clearAlert

    // The store's lists as plain arrays, rebuilt when a list changes.
    property int faultsRevision: 0
    property int resultsRevision: 0
    property int logRevision: 0
    readonly property var faultList: { faultsRevision; return Ui.records(faults.faultCodes) }
    readonly property var resultList: { resultsRevision; return Ui.records(faults.moduleResults) }
    // Read only while the log is open: a scan adds frames many times a second.
    readonly property var logWindow: {
        logRevision
        return rawLogPanel.visible ? Ui.records(faults.faultDebugLog, 45, true) : []
    }
    // Faults by module, in order of first appearance; a group takes its first fault's module name.
    readonly property var groups: {
        var out = [], byCode = Object.create(null)
        for (var i = 0; i < faultList.length; ++i) {
            var f = faultList[i]
            if (byCode[f.moduleCode] === undefined) {
                byCode[f.moduleCode] = out.length
                out.push({ moduleCode: f.moduleCode, moduleName: f.moduleName, faults: [] })
            }
            out[byCode[f.moduleCode]].faults.push(f)
        }
        return out
    }

    function resultOf(code) {
        for (var i = 0; i < resultList.length; ++i)
            if (resultList[i].moduleCode === code)
                return resultList[i]
        return null
    }
    // Badge text and colour, first rule that holds.
    function badge(selected, result) {
        if (!result)
            return selected ? { text: "ON", colour: Theme.inkMedium } : { text: "SKIP", colour: Theme.inkLow }
        if (!result.online)
            return { text: "OFF", colour: Theme.inkLow }
        if (result.clearOutcome === "Cleared" && result.faultCount === 0)
            return { text: "CLR \u2713", colour: Theme.okGreen }
        if (result.clearOutcome === "Failed")
            return { text: "FAIL", colour: Theme.redline }
        if (result.faultCount < 1)
            return { text: "\u2713 0", colour: Theme.okGreen }
        return { text: "\u26a0 " + result.faultCount, colour: Theme.warnAmber }
    }
    function directionColour(direction) {
        return direction === "TX" ? Theme.hudIce : direction === "RX" ? Theme.okGreen : Theme.warnAmber
    }
    function askToClear() {
        Ui.hapticWarning()
        confirmClear = true
    }
    function toggleRawLog() {
        Ui.hapticTap()
        showRawDebug = !showRawDebug
    }

    Connections {
        target: view.faults.faultCodes
        function onModelReset() { ++view.faultsRevision }
        function onRowsInserted() { ++view.faultsRevision }
        function onRowsRemoved() { ++view.faultsRevision }
        function onDataChanged() { ++view.faultsRevision }
    }
    Connections {
        target: view.faults.moduleResults
        function onModelReset() { ++view.resultsRevision }
        function onRowsInserted() { ++view.resultsRevision }
        function onRowsRemoved() { ++view.resultsRevision }
        function onDataChanged() { ++view.resultsRevision }
    }
    Connections {
        target: view.faults.faultDebugLog
        function onModelReset() { ++view.logRevision }
        function onRowsInserted() { ++view.logRevision }
        function onRowsRemoved() { ++view.logRevision }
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

        // ---- summary card
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: summary.implicitHeight + 32
            radius: Theme.radiusMD
            color: Theme.surface
            border.width: 1
            border.color: Theme.hairline
            ColumnLayout {
                id: summary
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12
                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        Text {
                            Layout.fillWidth: true
                            text: "MULTI-MODULE DIAGNOSTICS · VAG TP 2.0 + UDS"
                            font: Theme.system(10.5, Font.DemiBold, 1.4)
                            color: Theme.inkMedium
                            wrapMode: Text.Wrap
                        }
                        Text {
                            objectName: "statusLine"
                            readonly property bool progress: view.faults.faultProgressText !== ""
                            Layout.fillWidth: true
                            text: progress ? view.faults.faultProgressText : view.faults.lastFaultScanSummary
                            textFormat: Text.PlainText
                            font: Theme.system(12.5, progress ? Font.DemiBold : Font.Normal)
                            color: progress ? Theme.hudIce : Theme.inkHigh
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                    Text {
                        objectName: "faultCount"
                        text: String(view.faultList.length)
                        font: Theme.figure(32, Font.Normal)
                        color: view.faultList.length > 0 ? Theme.redline : Theme.okGreen
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    KLPlainButton {
                        objectName: "scanButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.preferredHeight: 48
                        enabled: !view.busy
                        onClicked: view.store.startReadFaultCodes()
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: 7
                                KLActivityIndicator {
                                    visible: view.faults.isScanningFaults
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 16
                                    height: 16
                                    tint: Theme.canvas
                                }
                                Icon {
                                    visible: !view.faults.isScanningFaults
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: "magnifyingglass"
                                    size: 14
                                    color: Theme.canvas
                                }
                                Text {
                                    objectName: "scanLabel"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: view.faults.isScanningFaults ? "Scanning..." : "Scan All Modules"
                                    font: Theme.system(14, Font.DemiBold)
                                    color: Theme.canvas
                                }
                            }
                        }
                        background: Rectangle {
                            radius: Theme.radiusSM
                            color: Theme.inkPrimary
                        }
                    }
                    KLPlainButton {
                        objectName: "clearButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.preferredHeight: 48
                        enabled: !view.busy
                        onClicked: view.askToClear()
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: 7
                                KLActivityIndicator {
                                    visible: view.faults.isClearingFaults
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 16
                                    height: 16
                                    tint: Theme.inkPrimary
                                }
                                Icon {
                                    visible: !view.faults.isClearingFaults
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: "trash"
                                    size: 14
                                    color: Theme.inkPrimary
                                }
                                Text {
                                    objectName: "clearLabel"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: view.faults.isClearingFaults ? "Clearing..." : "Clear All Modules"
                                    font: Theme.system(14, Font.DemiBold)
                                    color: Theme.inkPrimary
                                }
                            }
                        }
                        background: Rectangle {
                            radius: Theme.radiusSM
                            color: Ui.withOpacity(Theme.redline, 0.24)
                            border.width: 1
                            border.color: Ui.withOpacity(Theme.redline, 0.8)
                        }
                    }
                }
            }
        }

        // ---- module selection
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            KLSectionHeader {
                objectName: "modulesHeader"
                Layout.fillWidth: true
                title: "Audi / VAG Core Modules (Tap to Filter)"
                trailing: view.faults.selectedModuleDests.length + "/8 active"
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 8
                rowSpacing: 8
                Repeater {
                    model: view.faults.coreModules
                    KLPlainButton {
                        id: chip
                        required property var modelData
                        // qmllint disable unqualified
                        readonly property bool selected: view.faults.selectedModuleDests.indexOf(modelData.dest) >= 0
                        readonly property var result: view.resultOf(modelData.code)
                        readonly property var badge: view.badge(selected, result)
                        // qmllint enable unqualified
                        objectName: "chip_" + modelData.code
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.minimumWidth: 10
                        Layout.preferredHeight: 40
                        enabled: !view.busy // qmllint disable unqualified
                        // The chip's own dimmed look for an unselected module; disabled while a
                        // scan or clear runs, with the house look on top.
                        opacity: (selected ? 1 : 0.45) * (enabled ? 1 : disabledOpacity)
                        onClicked: view.store.toggleModuleSelection(modelData.dest) // qmllint disable unqualified
                        contentItem: RowLayout {
                            spacing: 6
                            Text {
                                Layout.leftMargin: 10
                                text: chip.modelData.code
                                font: Theme.mono(11, Font.Bold)
                                color: chip.selected ? Theme.inkPrimary : Theme.inkLow
                            }
                            Text {
                                Layout.fillWidth: true
                                text: chip.modelData.shortName
                                font: Theme.system(12.5, Font.Medium)
                                color: chip.selected ? Theme.inkHigh : Theme.inkLow
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Text {
                                objectName: "badge"
                                Layout.leftMargin: 8 // the row's 6, at least 2 of space, then 6
                                Layout.rightMargin: 10
                                text: chip.badge.text
                                font: Theme.mono(10.5, Font.Bold)
                                color: chip.badge.colour
                            }
                        }
                        background: Rectangle {
                            objectName: "chipBackground"
                            radius: Theme.radiusSM
                            color: chip.selected ? Theme.surface : "black"
                            border.width: 1
                            border.color: chip.result && chip.result.faultCount >= 1 ? Ui.withOpacity(Theme.warnAmber, 0.65)
                                          : chip.selected ? Theme.hairline : Theme.hairlineLight
                        }
                    }
                }
            }
        }

        KLSectionHeader {
            Layout.fillWidth: true
            title: "Decoded Fault Memory"
            trailing: "TP 2.0 · OBD · UDS 19"
        }

        // ---- the fault memory: nothing found
        ColumnLayout {
            objectName: "noFaults"
            visible: view.faultList.length === 0
            Layout.fillWidth: true
            Layout.topMargin: 26
            Layout.bottomMargin: 26
            spacing: 10
            Icon {
                Layout.alignment: Qt.AlignHCenter
                symbol: "checkmark.shield"
                size: 32
                color: Theme.okGreen
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "0 Faults Loaded"
                font: Theme.system(16, Font.Medium)
                color: Theme.inkPrimary
            }
            Text {
                Layout.fillWidth: true
                text: "Tap Scan All Modules to sweep Engine, Trans, ABS/ESP, Climate, Central Elec, Cluster, CAN Gateway, and EPB via VAG TP 2.0 + UDS."
                font: Theme.system(13, Font.Normal)
                color: Theme.inkMedium
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }

        // ---- the fault memory: one group per module
        ColumnLayout {
            visible: view.faultList.length > 0
            Layout.fillWidth: true
            spacing: 16
            Repeater {
                model: view.groups
                ColumnLayout {
                    id: group
                    required property var modelData
                    objectName: "group_" + modelData.moduleCode
                    Layout.fillWidth: true
                    spacing: 0
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.bottomMargin: 6
                        Text {
                            objectName: "groupName"
                            text: String(group.modelData.moduleName).toUpperCase()
                            textFormat: Text.PlainText
                            font: Theme.mono(11, Font.Bold)
                            color: Theme.inkPrimary
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            objectName: "groupCount"
                            text: group.modelData.faults.length + " fault(s)"
                            font: Theme.mono(10.5, Font.DemiBold)
                            color: Theme.warnAmber
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 1
                        color: Theme.hairline
                    }
                    Repeater {
                        model: group.modelData.faults
                        ColumnLayout {
                            id: entry
                            required property var modelData
                            required property int index
                            objectName: "fault"
                            Layout.fillWidth: true
                            spacing: 0
                            Rectangle {
                                visible: entry.index > 0
                                Layout.fillWidth: true
                                Layout.preferredHeight: 1
                                color: Theme.hairlineLight
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.topMargin: 10
                                Layout.bottomMargin: 10
                                spacing: 4
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 7
                                    Text {
                                        objectName: "code"
                                        text: entry.modelData.code
                                        textFormat: Text.PlainText
                                        font: Theme.mono(15.5, Font.Bold)
                                        color: Theme.redline
                                    }
                                    Rectangle {
                                        implicitWidth: sourceText.implicitWidth + 12
                                        implicitHeight: sourceText.implicitHeight + 4
                                        radius: 3
                                        color: Theme.surfaceRaised
                                        Text {
                                            id: sourceText
                                            objectName: "source"
                                            anchors.centerIn: parent
                                            text: entry.modelData.source
                                            font: Theme.mono(9.5, Font.DemiBold)
                                            color: Theme.inkPrimary
                                        }
                                    }
                                    Item { Layout.fillWidth: true }
                                    Text {
                                        objectName: "activity"
                                        text: entry.modelData.isActive ? "ACTIVE" : "STORED"
                                        font: Theme.mono(9.5, Font.Bold)
                                        color: entry.modelData.isActive ? Theme.warnAmber : Theme.inkMedium
                                    }
                                    Text {
                                        objectName: "status"
                                        readonly property bool present: entry.modelData.statusMask !== null
                                                                        && entry.modelData.statusMask !== undefined
                                        visible: present
                                        text: present ? "ST " + Ui.hexByte(entry.modelData.statusMask) : ""
                                        font: Theme.mono(9.5, Font.Medium)
                                        color: Theme.inkLow
                                    }
                                }
                                Text {
                                    objectName: "description"
                                    Layout.fillWidth: true
                                    text: entry.modelData.description
                                    textFormat: Text.PlainText
                                    font: Theme.system(13, Font.Normal)
                                    color: Theme.inkHigh
                                    wrapMode: Text.Wrap
                                }
                            }
                        }
                    }
                }
            }
        }

        // ---- raw log
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            KLPlainButton {
                objectName: "rawLogHeader"
                Layout.fillWidth: true
                topPadding: 8
                bottomPadding: 8
                onClicked: view.toggleRawLog()
                contentItem: RowLayout {
                    Text {
                        text: "RAW DEBUG LOG (TX / RX HEX)"
                        font: Theme.system(11, Font.DemiBold, 1.4)
                        color: Theme.inkMedium
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        objectName: "frameCount"
                        text: view.faults.faultDebugLog.count + " frames"
                        font: Theme.mono(10.5, Font.Medium)
                        color: Theme.inkLow
                    }
                    Icon {
                        symbol: view.showRawDebug ? "chevron.up" : "chevron.down"
                        size: 11
                        color: Theme.inkLow
                    }
                }
            }
            Rectangle {
                id: rawLogPanel
                objectName: "rawLog"
                // Opens and closes on the quick spring; shown until it has faded out.
                opacity: view.showRawDebug ? 1 : 0
                visible: view.showRawDebug || opacity > 0
                Behavior on opacity { ThemeSpring { shape: Theme.quickSnap } }
                Layout.fillWidth: true
                implicitHeight: logColumn.implicitHeight + 24
                radius: Theme.radiusSM
                color: Theme.surface
                border.width: 1
                border.color: Theme.hairlineLight
                ColumnLayout {
                    id: logColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 4
                    Text {
                        visible: view.logWindow.length === 0
                        Layout.fillWidth: true
                        text: "Run a scan or clear to inspect exact TP 2.0 (200->2xx, A0, 18 02 FF 00, 14 FF 00) and UDS (10 03, 19 02 FF, 14 FF FF FF) frames."
                        font: Theme.mono(10.5, Font.Medium)
                        color: Theme.inkLow
                        wrapMode: Text.Wrap
                    }
                    Repeater {
                        model: view.logWindow
                        RowLayout {
                            id: line
                            required property var modelData
                            objectName: "logLine"
                            Layout.fillWidth: true
                            spacing: 6
                            Text {
                                Layout.alignment: Qt.AlignTop
                                text: line.modelData.time
                                font: Theme.mono(9.5, Font.Medium)
                                color: Theme.inkLow
                            }
                            Text {
                                Layout.alignment: Qt.AlignTop
                                Layout.preferredWidth: 22
                                Layout.maximumWidth: 22
                                clip: true
                                text: line.modelData.direction
                                font: Theme.mono(9.5, Font.Bold)
                                color: view.directionColour(line.modelData.direction) // qmllint disable unqualified
                            }
                            Text {
                                objectName: "logText"
                                Layout.alignment: Qt.AlignTop
                                Layout.fillWidth: true
                                text: line.modelData.text
                                textFormat: Text.PlainText
                                font: Theme.mono(10, Font.Medium)
                                color: Theme.inkHigh
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- the clear confirmation, an alert over the window
    KLAlertDialog {
        id: clearAlert
        objectName: "clearAlert"
        visible: view.confirmClear
        onClosed: view.confirmClear = false
        heading: "Clear All Selected Modules?"
        message: "Sends VAG TP 2.0 KWP2000 (10 89 → 14 FF 00) across every selected module plus OBD Mode 04 and UDS (10 03 → 14 FF FF FF), then automatically re-scans to confirm 0 faults."
        actionText: "Clear All (" + view.faults.selectedModuleDests.length + " Modules)"
        onActionChosen: view.store.startClearAllModulesFaults()
    }
}
