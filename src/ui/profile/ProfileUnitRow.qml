import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// One unit choice of the profile: its title and a segmented control named after the field.
KLFormRow {
    id: unitRow
    required property string title
    required property string field
    // [{ text, value }]
    required property var segments
    required property string current
    signal chosen(string value)

    Text {
        text: unitRow.title
        font: Theme.system(15)
        color: Theme.inkPrimary
    }
    Item { Layout.fillWidth: true }
    KLSegmentedControl {
        objectName: unitRow.field
        Layout.preferredWidth: 170
        segments: unitRow.segments
        current: unitRow.current
        onChosen: function(value) { unitRow.chosen(value) }
    }
}
