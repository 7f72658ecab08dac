import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// One module's chip: its code, its short name and a badge with its scan or clear result (or,
// before any, whether it takes part). A tap adds or removes the module; a scan or clear in
// progress holds every chip.
KLPlainButton {
    id: chip
    required property AppStore store
    required property vagModuleSpec module
    required property bool selected
    required property bool hasResult
    required property moduleScanResult result

    readonly property KLFaultsFeature faults: store.faults
    readonly property int badgeRule: chip.firstBadgeRule(selected, hasResult, result)
    readonly property string badgeText: ["ON", "SKIP", "OFF", "CLR \u2713", "FAIL", "\u2713 0",
                                         "\u26a0 " + result.faultCount, "INC",
                                         "\u26a0 " + result.faultCount + "+"][badgeRule]
    readonly property color badgeColour: [Theme.inkMedium, Theme.inkLow, Theme.inkLow, Theme.okGreen,
                                          Theme.redline, Theme.okGreen, Theme.warnAmber, Theme.warnAmber,
                                          Theme.warnAmber][badgeRule]

    // The badge's rule, the first that holds: 0 ON, 1 SKIP, 2 OFF, 3 CLR ✓, 4 FAIL, 5 ✓ 0, 6 ⚠ n,
    // and for a module whose read got no answer in time 7 INC (nothing read, or not reached) and
    // 8 ⚠ n+ (more may be stored). A rejected clear, or a cleared one that still reports faults,
    // falls through to the count.
    function firstBadgeRule(selected: bool, hasResult: bool, result: moduleScanResult): int {
        if (!hasResult)
            return selected ? 0 : 1
        if (!result.online)
            return result.incomplete ? 7 : 2
        if (result.clearOutcome === "Cleared" && result.faultCount === 0 && !result.incomplete)
            return 3
        if (result.clearOutcome === "Failed")
            return 4
        if (result.incomplete)
            return result.faultCount < 1 ? 7 : 8
        if (result.faultCount < 1)
            return 5
        return 6
    }

    objectName: "chip_" + module.code
    enabled: !(faults.isScanningFaults || faults.isClearingFaults)
    // The chip's own dimmed look for an unselected module; disabled while a scan or clear runs,
    // with the house look on top.
    opacity: (selected ? 1 : 0.45) * (enabled ? 1 : disabledOpacity)
    onClicked: store.toggleModuleSelection(module.dest)
    contentItem: RowLayout {
        spacing: 6
        Text {
            Layout.leftMargin: 10
            text: chip.module.code
            font: Theme.mono(11, Font.Bold)
            color: chip.selected ? Theme.inkPrimary : Theme.inkLow
        }
        Text {
            Layout.fillWidth: true
            text: chip.module.shortName
            font: Theme.system(12.5, Font.Medium)
            color: chip.selected ? Theme.inkHigh : Theme.inkLow
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "badge"
            Layout.leftMargin: 8 // the row's 6, at least 2 of space, then 6
            Layout.rightMargin: 10
            text: chip.badgeText
            font: Theme.mono(10.5, Font.Bold)
            color: chip.badgeColour
        }
    }
    background: KLCard {
        objectName: "chipBackground"
        radius: Theme.radiusSM
        color: chip.selected ? Theme.surface : "black"
        border.color: chip.hasResult && chip.result.faultCount >= 1 ? Ui.withOpacity(Theme.warnAmber, 0.65)
                      : chip.selected ? Theme.hairline : Theme.hairlineLight
    }
}
