import QtQuick
import QtQuick.Window
// By name: on Qt 6.4 the implicit import of this folder does not bring in the module's C++
// types (AppStore, Theme, ...), so every screen that uses them imports its own module.
import Kylith.Ui

// Root of the one window. The tab shell replaces the placeholder content.
Window {
    id: root
    required property AppStore store

    width: 430
    height: 900
    visible: true
    title: "Kylith"
    color: Theme.canvas

    Column {
        anchors.centerIn: parent
        spacing: 8

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.store.titleOfTab(root.store.selectedTab)
            color: Theme.inkPrimary
            font: Theme.figure(28, Font.DemiBold)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.store.connection.connectedKind
            color: Theme.inkMedium
            font: Theme.mono(12)
        }
    }
}
