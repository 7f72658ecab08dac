import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kylith.Ui

// The Connect tab: the link's state, an available update, the vehicle profile, the BLE scan and
// its adapters, the Wi-Fi address, the adapter console and the adapter and ECU facts. Every
// action calls one store operation or flips one flag; everything shown is the store's.
Item {
    id: view
    required property AppStore store

    // View-local: false each time the tab is shown.
    property bool showConsole: false
    property bool showVehicleSheet: false

    readonly property alias vehicleSheet: vehicleDrawer
    readonly property alias flickable: flick

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: page.implicitHeight + 12 + 28
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        ColumnLayout {
            id: page
            x: Theme.gutter
            y: 12
            width: flick.width - 2 * Theme.gutter
            spacing: 22

            HeroCard {
                store: view.store
            }
            UpdateBanner {
                update: view.store.update
            }
            VehicleProfileCard {
                store: view.store
                onProfileRequested: view.showVehicleSheet = true
            }
            BleDeviceList {
                store: view.store
            }
            WifiForm {
                store: view.store
            }
            AdapterConsole {
                connection: view.store.connection
                open: view.showConsole
                onToggleRequested: view.showConsole = !view.showConsole
            }
            IdentityPlate {
                Layout.fillWidth: true
                connection: view.store.connection
                params: view.store.dyno.dynoParams
            }
        }
    }

    // The vehicle profile, at the large height; a swipe or Done clears the flag.
    VehicleDrawer {
        id: vehicleDrawer
        width: view.Window.width
        height: view.Window.height - 40
        profile: view.store.dyno
        onClosed: view.showVehicleSheet = false
    }
    onShowVehicleSheetChanged: showVehicleSheet ? vehicleDrawer.open() : vehicleDrawer.close()
}
