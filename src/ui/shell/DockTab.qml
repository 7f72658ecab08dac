import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kylith.Ui

// One tab of the dock: its symbol and title, and a bar over them while it is selected (red on
// the Map and Drag tabs). A tap on another tab switches to it; the selected tab does nothing.
T.AbstractButton {
    id: cell
    required property AppStore store
    required property int index
    readonly property bool selected: store.selectedTab === index
    readonly property color ink: selected ? Theme.inkPrimary : Theme.inkLow

    objectName: "tab" + index
    Layout.fillWidth: true
    Layout.preferredWidth: 1 // equal shares
    Layout.preferredHeight: 54
    contentItem: Item {
        Column {
            anchors.centerIn: parent
            spacing: 4
            Rectangle {
                objectName: "indicator"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 24
                height: 2
                color: !cell.selected ? "transparent"
                       : cell.index === AppStore.Tab.map || cell.index === AppStore.Tab.drag
                         ? Theme.redline : Theme.inkPrimary
            }
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                height: 20
                symbol: cell.store.symbolOfTab(cell.index)
                size: 16
                color: cell.ink
            }
            Text {
                objectName: "tabTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: cell.store.titleOfTab(cell.index)
                font: Theme.system(10, cell.selected ? Font.DemiBold : Font.Medium)
                color: cell.ink
            }
        }
    }
    onClicked: {
        if (selected)
            return
        Ui.hapticTap()
        store.selectedTab = index
    }
}
