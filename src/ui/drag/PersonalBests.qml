import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The saved runs: a header counting all of them, then the 12 fastest (the store keeps them
// fastest first), or a line saying how to record one.
ColumnLayout {
    id: bests
    required property KLDragFeature drag

    spacing: 10
    KLSectionHeader {
        objectName: "recordsHeader"
        Layout.fillWidth: true
        title: "Personal Best Times"
        trailing: bests.drag.dragRecords.count + " saved"
    }
    Text {
        objectName: "emptyRecords"
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        visible: bests.drag.dragRecords.count === 0
        text: "No recorded runs yet. Arm the timer — timing starts automatically on launch or threshold speed."
        wrapMode: Text.Wrap
        font: Theme.system(13, Font.Normal)
        color: Theme.inkMedium
    }
    Repeater {
        model: KLRowWindow {
            model: bests.drag.dragRecords
            limit: 12
        }
        RecordRow {
            Layout.fillWidth: true
        }
    }
}
