import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The eight modules as chips in two columns, under a header counting the selected ones. Each
// chip gets whether its module is selected and its module's scan result, matched by code.
ColumnLayout {
    id: chips
    required property AppStore store
    readonly property KLFaultsFeature faults: store.faults

    spacing: 10
    KLSectionHeader {
        objectName: "modulesHeader"
        Layout.fillWidth: true
        title: "Audi / VAG Core Modules (Tap to Filter)"
        trailing: chips.faults.selectedModuleDests.length + "/8 active"
    }
    GridLayout {
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 8
        rowSpacing: 8
        Repeater {
            model: KLModuleStatus {
                modules: chips.faults.coreModules
                selectedDests: chips.faults.selectedModuleDests
                results: chips.faults.moduleResults
            }
            ModuleChip {
                store: chips.store // qmllint disable unqualified
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.minimumWidth: 10
                Layout.preferredHeight: 40
            }
        }
    }
}
