import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kylith.Ui

// The Dadu tab: what the poll loop and the power model keep in the store, read straight from it.
// Thresholds compare the stored value (CV, Nm, bar, kPa, °C, V), never the one shown in the
// user's unit, so a unit change never moves a colour.
Flickable {
    id: view
    objectName: "daduView"
    required property AppStore store

    readonly property KLLiveFeature live: store.live
    readonly property KLMapFeature map: store.map
    readonly property dynoParams profile: store.dyno.dynoParams

    // The IMMO button: hand the car back to MAP 1 when locked, otherwise go arm it on the Map tab.
    function immoTapped() {
        if (map.isImmoActive)
            store.startSelectMap(1)
        else if (map.canArmImmoLock)
            store.selectedTab = AppStore.Tab.map
    }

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

        PollingHeader {
            Layout.fillWidth: true
            live: view.live
            onToggleRequested: view.store.toggleLivePolling()
        }

        QuickMapSwitch {
            Layout.fillWidth: true
            map: view.map
            onSlotClicked: function(slot) { view.store.startSelectMap(slot) }
            onImmoClicked: view.immoTapped()
        }

        KLInstrumentTachometer {
            objectName: "tachometer"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            Layout.preferredWidth: Math.min(268, content.width)
            Layout.preferredHeight: Math.min(268, content.width)
            rpm: view.live.rpm
            maxRpm: 6000
            redlineStart: 4800
            subtitle: "2.7 TDI · EDC17CP14"
            activeMapLabel: view.map.activeMapBadge
        }

        PowerTriptych {
            Layout.fillWidth: true
            live: view.live
        }

        KLSectionHeader {
            objectName: "telemetryHeader"
            Layout.fillWidth: true
            title: "Engine Telemetry & Thermal"
            trailing: Ui.truncated(view.profile.massKg) + " KG · " + view.profile.engineType.toUpperCase()
        }

        MetricGrid {
            Layout.fillWidth: true
            live: view.live
        }
    }
}
