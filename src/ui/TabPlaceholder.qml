import QtQuick
import Kylith.Ui

// Stands in for a tab's screen until it is built. The Dadu tab shows the tachometer on the live rpm.
Item {
    id: placeholder
    required property AppStore store
    required property int tab

    Column {
        anchors.centerIn: parent
        spacing: 14

        KLInstrumentTachometer {
            visible: placeholder.tab === AppStore.Tab.live
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(placeholder.width - 2 * Theme.gutter, 320)
            height: width
            rpm: placeholder.store.live.rpm
            maxRpm: 6000
            redlineStart: 4800
            subtitle: "Engine speed"
            activeMapLabel: placeholder.store.map.activeMapBadge
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: placeholder.store.titleOfTab(placeholder.tab)
            font: Theme.figure(28, Font.DemiBold)
            color: Theme.inkPrimary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "SCREEN IN PROGRESS"
            font: Theme.mono(10)
            color: Theme.inkLow
        }
    }
}
