import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// One saved run by its rank: the discipline and map, where its speed came from with its peak
// acceleration and distance, and its time. The fastest run's badge and time stand out.
ColumnLayout {
    id: row
    required property dragRecord record
    required property int index
    readonly property bool first: index === 0

    objectName: "record"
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
            color: row.first ? Theme.inkPrimary : Theme.surfaceRaised
            Text {
                objectName: "rankText"
                anchors.centerIn: parent
                text: (row.index < 9 ? "0" : "") + (row.index + 1)
                font: Theme.mono(12, Font.Bold)
                color: row.first ? Theme.canvas : Theme.inkMedium
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "recordTitle"
                Layout.fillWidth: true
                text: row.record.discipline + " · " + row.record.mapLabel
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.system(14, Font.DemiBold)
                color: Theme.inkPrimary
            }
            Text {
                objectName: "recordDetail"
                Layout.fillWidth: true
                text: row.record.source + " · Peak " + Ui.fixed(row.record.peakG, 2)
                      + " G · " + Ui.fixed(row.record.distanceM, 0) + " m"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.system(11.5, Font.Normal)
                color: Theme.inkMedium
            }
        }
        Text {
            objectName: "recordTime"
            text: Ui.fixed(row.record.elapsedSec, 2) + " s"
            font: Theme.figure(20, Font.DemiBold)
            color: row.first ? Theme.okGreen : Theme.inkPrimary
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.hairlineLight
    }
}
