import QtQuick
import QtQuick.Window

// Root of the one window. The tab shell replaces the placeholder content.
Window {
    id: root
    required property var store
    required property var theme

    width: 430
    height: 900
    visible: true
    title: "Kylith"
    color: theme.canvas

    Column {
        anchors.centerIn: parent
        spacing: 8

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.store.titleOfTab(root.store.selectedTab)
            color: root.theme.inkPrimary
            font: root.theme.figure(28, Font.DemiBold)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.store.connection.connectedKind
            color: root.theme.inkMedium
            font: root.theme.mono(12)
        }
    }
}
