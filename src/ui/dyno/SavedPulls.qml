import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The saved pulls: a header counting them all, then the newest 8 (the store keeps them newest
// first), each opening its curve or overlaying it for comparison.
ColumnLayout {
    id: pulls
    required property AppStore store
    readonly property KLDynoFeature dyno: store.dyno

    objectName: "savedPulls"
    spacing: 10
    KLSectionHeader {
        objectName: "savedHeader"
        Layout.fillWidth: true
        title: "Saved Pulls · Tap Compare to Overlay"
        trailing: pulls.dyno.savedDynoRuns.count + " runs"
    }
    Repeater {
        model: KLRowWindow {
            model: pulls.dyno.savedDynoRuns
            limit: 8
        }
        SavedPullRow {
            store: pulls.store // qmllint disable unqualified
            Layout.fillWidth: true
        }
    }
}
