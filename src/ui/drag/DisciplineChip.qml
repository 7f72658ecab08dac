import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// One discipline by its name ("0–100 km/h", ...): filled while chosen.
KLPlainButton {
    id: chip
    required property AppStore store
    required property string modelData
    readonly property bool selected: store.drag.dragDiscipline === modelData

    objectName: "discipline_" + modelData
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    Layout.preferredHeight: 40
    onClicked: {
        Ui.hapticTap()
        store.setDragDiscipline(modelData)
        store.resetDragTimer()
    }
    contentItem: Text {
        text: chip.modelData
        font: Theme.system(13, Font.DemiBold)
        color: chip.selected ? Theme.canvas : Theme.inkHigh
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: KLCard {
        radius: Theme.radiusSM
        color: chip.selected ? Theme.inkPrimary : Theme.surface
        border.width: chip.selected ? 0 : 1
    }
}
