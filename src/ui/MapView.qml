import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kylith.Ui

// The Map tab: which calibration the ECU reports, MAP 1–4, the MAP 5 immobilizer lock (armed
// only through the two-step sheet), the hand-back to the cruise stalk and the last raw frame.
// Every decision about the ECU is the store's; the screen starts operations and shows state.
Item {
    id: view
    required property AppStore store

    // View-local: false each time the tab is shown.
    property bool showImmoConfirmSheet: false
    property bool immoStep1Confirmed: false

    readonly property KLMapFeature map: store.map
    readonly property alias immoSheet: immoDrawer
    readonly property alias flickable: flick

    // A tap on the lock card, with the lock state read again at the moment of the tap.
    function lockCardTapped() {
        if (map.isImmoActive) {
            store.startSelectMap(1)
        } else if (map.canArmImmoLock) {
            Ui.hapticWarning()
            immoStep1Confirmed = false
            showImmoConfirmSheet = true
        }
    }
    function confirmArm() {
        showImmoConfirmSheet = false
        immoStep1Confirmed = false
        store.startSelectMap(5)
    }

    // While the tab is shown: one zero-rpm probe each time the link comes up.
    Component.onCompleted: if (store.connection.isConnected) store.startProbeZeroRpm()
    Connections {
        target: view.store.connection
        function onIsConnectedChanged() {
            if (view.store.connection.isConnected)
                view.store.startProbeZeroRpm()
        }
    }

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
            spacing: 20

            ActiveMapHeader {
                Layout.fillWidth: true
                map: view.map
                onReadRequested: view.store.startReadActiveMap(false)
            }

            // Until a read finds the patch: before the first read as well as after a stock answer.
            PatchNotice {
                visible: view.map.plexmapPatchDetected !== true
                Layout.fillWidth: true
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                KLSectionHeader {
                    Layout.fillWidth: true
                    title: "Dadu Calibration Slots"
                    trailing: "UDS 31 01 FD 01..04"
                }
                SlotRow { slot: 1; map: view.map; Layout.fillWidth: true; onClicked: view.store.startSelectMap(1) }
                SlotRow { slot: 2; map: view.map; Layout.fillWidth: true; onClicked: view.store.startSelectMap(2) }
                SlotRow { slot: 3; map: view.map; Layout.fillWidth: true; onClicked: view.store.startSelectMap(3) }
                SlotRow { slot: 4; map: view.map; Layout.fillWidth: true; onClicked: view.store.startSelectMap(4) }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                KLSectionHeader {
                    Layout.fillWidth: true
                    title: "Anti-Theft Security Lock"
                    trailing: "UDS 31 01 FD 02 05"
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    LockCard {
                        id: lockCard
                        Layout.fillWidth: true
                        map: view.map
                        onClicked: view.lockCardTapped()
                    }
                    // Connected, but neither locked nor confirmed stopped.
                    VerifyButton {
                        visible: view.store.connection.isConnected && lockCard.dimmed
                        Layout.fillWidth: true
                        Layout.preferredHeight: 36
                        live: view.store.live
                        onClicked: {
                            Ui.hapticTap()
                            view.store.startProbeZeroRpm()
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                KLSectionHeader {
                    Layout.fillWidth: true
                    title: "OEM Stalk Handover · RES+ / SET-"
                    trailing: "UDS 31 01 FD 00"
                }
                StalkCard {
                    Layout.fillWidth: true
                    map: view.map
                    onClicked: view.store.startReleaseToSteeringWheelButtons()
                }
            }

            RawFrameStrip {
                Layout.fillWidth: true
                map: view.map
            }
        }
    }

    // ---- the two-step sheet, half the window high; every way it closes unticks Step 1
    Drawer {
        id: immoDrawer
        edge: Qt.BottomEdge
        width: view.Window.width
        height: view.Window.height / 2
        modal: true
        dragMargin: 0 // it opens only from an armable lock card
        enter: Transition { NumberAnimation { property: "position"; to: 1; duration: Ui.animationsEnabled ? 260 : 0 } }
        exit: Transition { NumberAnimation { property: "position"; to: 0; duration: Ui.animationsEnabled ? 220 : 0 } }
        // Unticked as soon as it starts closing, so Step 2 cannot arm from a sheet on its way out.
        onAboutToHide: view.immoStep1Confirmed = false
        onClosed: {
            view.showImmoConfirmSheet = false
            view.immoStep1Confirmed = false
        }
        background: Rectangle { color: Theme.canvas; radius: Theme.radiusMD }
        ImmoTwoStepConfirmSheet {
            anchors.fill: parent
            rpm: view.store.live.rpm
            speedKmh: view.store.live.speedKmh
            step1Confirmed: view.immoStep1Confirmed
            onStep1Toggled: function(confirmed) { view.immoStep1Confirmed = confirmed }
            onCancelRequested: view.showImmoConfirmSheet = false
            onConfirmArmRequested: view.confirmArm()
        }
    }
    onShowImmoConfirmSheetChanged: showImmoConfirmSheet ? immoDrawer.open() : immoDrawer.close()
}
