import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Kylith.Ui

// The Dyno tab: the profile line and the peaks of the pull, its state, the power and torque chart
// with an optional saved pull behind it, arm / finish / reset, the physics plate and the newest
// saved pulls. Every value is the store's; the screen keeps only whether the profile sheet is open.
Flickable {
    id: view
    objectName: "dynoView"
    required property AppStore store

    readonly property KLDynoFeature dyno: store.dyno
    readonly property KLLiveFeature live: store.live
    property bool showParamsSheet: false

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

        PeakCard {
            Layout.fillWidth: true
            store: view.store
            onSpecsRequested: {
                Ui.hapticTap()
                view.showParamsSheet = true
            }
        }

        PullChart {
            Layout.fillWidth: true
            dyno: view.dyno
            live: view.live
        }

        PullButtons {
            Layout.fillWidth: true
            store: view.store
        }

        PhysicsPlate {
            Layout.fillWidth: true
            dyno: view.dyno
            live: view.live
        }

        SavedPulls {
            visible: view.dyno.savedDynoRuns.count > 0
            Layout.fillWidth: true
            store: view.store
        }
    }

    // ---- the profile sheet, at the large height; a swipe or Done clears the flag
    Drawer {
        id: paramsDrawer
        objectName: "paramsDrawer"
        edge: Qt.BottomEdge
        width: view.Window.width
        height: view.Window.height - 40
        modal: true
        dragMargin: 0 // it opens only from the Specs button
        enter: Transition { NumberAnimation { property: "position"; to: 1; duration: Ui.animationsEnabled ? 260 : 0 } }
        exit: Transition { NumberAnimation { property: "position"; to: 0; duration: Ui.animationsEnabled ? 220 : 0 } }
        onClosed: view.showParamsSheet = false
        background: Rectangle { color: Theme.canvas; radius: Theme.radiusMD }
        DynoParamsSheet {
            anchors.fill: parent
            profile: view.store.dyno
            onDismissRequested: paramsDrawer.close()
        }
    }
    onShowParamsSheetChanged: showParamsSheet ? paramsDrawer.open() : paramsDrawer.close()
}
