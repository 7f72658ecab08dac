import QtQuick
import QtQuick.Controls
import Kylith.Ui

// The vehicle profile sheet, risen from the bottom; a swipe or Done closes it. It opens only
// from the vehicle button.
Drawer {
    id: drawer
    required property KLDynoFeature profile

    edge: Qt.BottomEdge
    modal: true
    dragMargin: 0
    enter: Transition { NumberAnimation { property: "position"; to: 1; duration: Ui.animationsEnabled ? 260 : 0 } }
    exit: Transition { NumberAnimation { property: "position"; to: 0; duration: Ui.animationsEnabled ? 220 : 0 } }
    background: Rectangle { color: Theme.canvas; radius: Theme.radiusMD }
    DynoParamsSheet {
        anchors.fill: parent
        profile: drawer.profile
        onDismissRequested: drawer.close()
    }
}
