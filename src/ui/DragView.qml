import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kylith.Ui

// The Drag tab: pick a discipline and a speed source, arm, drive; the store detects the launch,
// times the run and keeps the fastest. Everything shown is the store's; a choice resets the timer.
Flickable {
    id: view
    objectName: "dragView"
    required property AppStore store

    readonly property KLDragFeature drag: store.drag

    // The GPS source starts when the screen is shown (the shell creates the screen on each visit).
    Component.onCompleted: store.prepareDragSource()

    contentWidth: width
    contentHeight: content.implicitHeight + 12 + 28
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollIndicator.vertical: ScrollIndicator { active: true }

    ColumnLayout {
        id: content
        x: Theme.gutter
        y: 12
        width: view.width - 2 * Theme.gutter
        spacing: 18

        ChoiceRows {
            Layout.fillWidth: true
            store: view.store
        }

        TimerCard {
            Layout.fillWidth: true
            drag: view.drag
        }

        TimerButtons {
            Layout.fillWidth: true
            store: view.store
        }

        PersonalBests {
            Layout.fillWidth: true
            drag: view.drag
        }
    }
}
