import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// One decoded fault: its code, where it was read, whether it is active, its status byte when it
// has one, and its text. Every entry but a group's first starts with a rule.
ColumnLayout {
    id: entry
    required property faultCode record
    required property int index

    objectName: "fault"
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
                text: entry.record.code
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
                    text: entry.record.source
                    font: Theme.mono(9.5, Font.DemiBold)
                    color: Theme.inkPrimary
                }
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "activity"
                text: entry.record.isActive ? "ACTIVE" : "STORED"
                font: Theme.mono(9.5, Font.Bold)
                color: entry.record.isActive ? Theme.warnAmber : Theme.inkMedium
            }
            Text {
                objectName: "status"
                readonly property bool present: entry.record.statusMask !== null
                                                && entry.record.statusMask !== undefined
                visible: present
                text: present ? "ST " + Ui.hexByte(entry.record.statusMask) : ""
                font: Theme.mono(9.5, Font.Medium)
                color: Theme.inkLow
            }
        }
        Text {
            objectName: "description"
            Layout.fillWidth: true
            text: entry.record.description
            textFormat: Text.PlainText
            font: Theme.system(13, Font.Normal)
            color: Theme.inkHigh
            wrapMode: Text.Wrap
        }
    }
}
