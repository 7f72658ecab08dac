import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// One speed source (raw "GPS" or "OBD 010D") with its symbol and label; choosing it also
// prepares that source.
KLPlainButton {
    id: chip
    required property AppStore store
    required property string raw
    required property string symbol
    required property string label
    readonly property bool selected: store.drag.dragSource === raw
    readonly property color ink: selected ? Theme.inkPrimary : Theme.inkMedium

    objectName: "source_" + raw
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    Layout.preferredHeight: 40
    onClicked: {
        Ui.hapticTap()
        store.setDragSource(raw)
        store.prepareDragSource()
        store.resetDragTimer()
    }
    contentItem: Item {
        // A narrow chip elides the label rather than drawing past its edge.
        RowLayout {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 8)
            spacing: 6
            Icon {
                symbol: chip.symbol
                size: 12
                color: chip.ink
            }
            Text {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: chip.label
                font: Theme.system(12.5, Font.DemiBold)
                color: chip.ink
                elide: Text.ElideRight
            }
        }
    }
    background: KLCard {
        objectName: "sourceBackground"
        radius: Theme.radiusSM
        color: chip.selected ? Theme.surfaceRaised : Theme.surface
        border.color: chip.selected ? Ui.withOpacity(Theme.hudIce, 0.75) : Theme.hairlineLight
    }
}
