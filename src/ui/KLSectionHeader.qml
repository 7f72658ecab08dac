import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// An upper-case section title, an optional note on the right, and a rule under them.
ColumnLayout {
    id: header
    required property string title
    // Absent (undefined or null): no note. An empty text is a note and takes its place.
    property var trailing: undefined
    readonly property bool hasTrailing: trailing !== undefined && trailing !== null

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        Text {
            objectName: "title"
            Layout.alignment: Qt.AlignBaseline
            // A long title wraps beside the note rather than widening whatever holds the header.
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            wrapMode: Text.Wrap
            text: header.title.toUpperCase()
            textFormat: Text.PlainText
            font: Theme.system(11, Font.DemiBold, 1.6)
            color: Theme.inkMedium
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "trailing"
            visible: header.hasTrailing
            Layout.alignment: Qt.AlignBaseline
            text: header.hasTrailing ? String(header.trailing) : ""
            textFormat: Text.PlainText
            font: Theme.mono(11)
            color: Theme.inkLow
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Theme.hairlineLight
    }
}
