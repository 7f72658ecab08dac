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

    readonly property KLFaultsFeature faults: store.faults
    property bool confirmClear: false
    property bool showRawDebug: false
    readonly property alias clearDialog: clearAlert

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

        SummaryCard {
            Layout.fillWidth: true
            store: view.store
            onClearRequested: {
                Ui.hapticWarning()
                view.confirmClear = true
            }
        }

        ModuleChips {
            Layout.fillWidth: true
            store: view.store
        }

        KLSectionHeader {
            Layout.fillWidth: true
            title: "Decoded Fault Memory"
            trailing: "TP 2.0 · OBD · UDS 19"
        }

        NoFaults {
            visible: view.faults.faultCodes.count === 0
            Layout.fillWidth: true
            faults: view.faults
        }

        FaultGroups {
            visible: view.faults.faultCodes.count > 0
            Layout.fillWidth: true
            faults: view.faults
        }

        RawDebugLog {
            Layout.fillWidth: true
            faults: view.faults
            open: view.showRawDebug
            onToggleRequested: {
                Ui.hapticTap()
                view.showRawDebug = !view.showRawDebug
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
