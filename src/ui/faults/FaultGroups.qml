import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The decoded faults, one group per module in the order the modules first appear in the list.
ColumnLayout {
    id: groups
    required property KLFaultsFeature faults

    spacing: 16
    Repeater {
        model: KLGroupHeads {
            model: groups.faults.faultCodes
            role: "moduleCode"
        }
        FaultGroup {
            faults: groups.faults // qmllint disable unqualified
            Layout.fillWidth: true
        }
    }
}
