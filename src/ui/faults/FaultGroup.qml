import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// One module's faults under its name (the first fault's) and their number, in list order.
ColumnLayout {
    id: group
    required property KLFaultsFeature faults
    required property string moduleCode
    required property string moduleName

    objectName: "group_" + moduleCode
    spacing: 0
    RowLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 6
        Text {
            objectName: "groupName"
            text: group.moduleName.toUpperCase()
            textFormat: Text.PlainText
            font: Theme.mono(11, Font.Bold)
            color: Theme.inkPrimary
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "groupCount"
            text: moduleFaults.count + " fault(s)"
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
        model: KLGroupRows {
            id: moduleFaults
            model: group.faults.faultCodes
            role: "moduleCode"
            key: group.moduleCode
        }
        FaultEntry {
            Layout.fillWidth: true
        }
    }
}
