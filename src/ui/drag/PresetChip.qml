import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// One rolling range ("80–120"): filled while the chosen start and end are exactly its own.
KLPlainButton {
    id: chip
    required property AppStore store
    required property real startKmh
    required property real endKmh
    readonly property bool selected: store.drag.rollingStartKmh === startKmh && store.drag.rollingEndKmh === endKmh

    objectName: "preset_" + startKmh + "_" + endKmh
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    Layout.preferredHeight: 34
    onClicked: {
        Ui.hapticTap()
        store.setRollingStartKmh(startKmh)
        store.setRollingEndKmh(endKmh)
        store.resetDragTimer()
    }
    contentItem: Text {
        text: Ui.truncated(chip.startKmh) + "–" + Ui.truncated(chip.endKmh)
        font: Theme.mono(12, Font.DemiBold)
        color: chip.selected ? Theme.canvas : Theme.inkHigh
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: KLCard {
        radius: Theme.radiusXS
        color: chip.selected ? Theme.inkPrimary : Theme.surface
        border.width: chip.selected ? 0 : 1
    }
}
