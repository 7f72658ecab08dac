import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
// By name: on Qt 6.4 the implicit import of this folder does not bring in the module's C++
// types (AppStore, Theme, ...), so every screen that uses them imports its own module.
import Kylith.Ui

// The one window: top bar, the selected tab's screen, the tab dock, the toast over everything,
// and the update sheet. Every value it shows is the store's.
Window {
    id: root
    required property AppStore store

    // The link text of the top bar.
    readonly property string linkText: !store.connection.isConnected ? "OFFLINE"
                                       : store.live.batteryVolts > 1.0 ? Ui.fixed(store.live.batteryVolts, 1) + "V"
                                       : "LINK"
    readonly property color badgeColour: store.map.appliedMapSlot !== null && store.map.appliedMapSlot >= 3
                                         ? Theme.redline : Theme.inkHigh
    readonly property alias toastPill: toastPill
    readonly property alias updateSheet: sheetDrawer
    readonly property alias screen: screen

    width: 430
    height: 900
    visible: true
    title: "Kylith"
    color: Theme.canvas

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- top wordmark bar
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.gutter
                Layout.rightMargin: Theme.gutter
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                spacing: 0

                Item {
                    Layout.preferredWidth: 68
                    Layout.preferredHeight: linkRow.implicitHeight
                    Row {
                        id: linkRow
                        spacing: 6
                        Rectangle {
                            objectName: "linkDot"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 7
                            height: 7
                            radius: 3.5
                            color: root.store.connection.isConnected ? Theme.okGreen : Theme.redline
                        }
                        Text {
                            objectName: "linkText"
                            text: root.linkText
                            font: Theme.mono(10.5, Font.DemiBold)
                            color: root.store.connection.isConnected ? Theme.okGreen : Theme.inkLow
                        }
                    }
                }
                Item { Layout.fillWidth: true }
                Column {
                    spacing: 1
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "KYLITH LIVE"
                        font: Theme.system(13, Font.DemiBold, 4.2)
                        color: Theme.inkPrimary
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "NIMBRAL EDITION · v" + Ui.shortVersion
                        font: Theme.system(8.5, Font.Medium, 1.6)
                        color: Theme.inkLow
                    }
                }
                Item { Layout.fillWidth: true }
                Text {
                    id: badge
                    objectName: "mapBadge"
                    Layout.minimumWidth: 74
                    Layout.preferredWidth: Math.max(74, implicitWidth)
                    text: root.store.map.activeMapBadge
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignRight
                    font: Theme.mono(10, Font.Bold)
                    // One line, down to 72 % before it is cut.
                    fontSizeMode: Text.HorizontalFit
                    minimumPointSize: Theme.fontPoints(10 * 0.72)
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: root.badgeColour
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.hairlineLight
            }
        }

        // ---- the selected tab's screen; only that one exists, so a screen starts afresh each
        // time its tab is shown
        Loader {
            id: screen
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: [connectScreen, mapScreen, liveScreen, dynoScreen, dragScreen,
                              faultsScreen][root.store.selectedTab]
            // Switching tabs fades the new screen in on the quick spring.
            onLoaded: if (Ui.animationsEnabled) fadeIn.restart()
            ThemeSpring {
                id: fadeIn
                target: screen.item
                property: "opacity"
                from: 0
                to: 1
                shape: Theme.quickSnap
            }
        }
        // Qt 6.4's qmllint takes the window's id inside a component for an unknown name (bound
        // components come with 6.5), so that check is off inside the components here.
        // qmllint disable unqualified
        Component { id: connectScreen; ConnectView { store: root.store } }
        Component { id: mapScreen; MapView { store: root.store } }
        Component { id: liveScreen; DaduView { store: root.store } }
        Component { id: dynoScreen; DynoView { store: root.store } }
        Component { id: dragScreen; DragView { store: root.store } }
        Component { id: faultsScreen; FaultsView { store: root.store } }
        // qmllint enable unqualified

        // ---- bottom tab dock
        TabDock {
            Layout.fillWidth: true
            store: root.store
        }
    }

    // ---- toast: in while the store shows one; a replacing toast changes the same pill
    Item {
        id: toastLayer
        z: 50
        anchors.left: parent.left
        anchors.right: parent.right
        y: 52
        height: toastPill.height
        readonly property bool shown: root.store.activeToast !== null
        // The last toast stays drawn while the pill slides out.
        property toastMessage lastToast
        function keepToast() {
            if (root.store.activeToast !== null)
                lastToast = root.store.activeToast
        }
        Connections {
            target: root.store
            function onActiveToastChanged() { toastLayer.keepToast() }
        }
        Component.onCompleted: keepToast()

        KLDynamicPillToast {
            id: toastPill
            width: parent.width
            toast: toastLayer.lastToast
            visible: toastLayer.shown || slide.running
            opacity: toastLayer.shown ? 1 : 0
            y: toastLayer.shown ? 0 : -(toastLayer.y + height)
            onDismissRequested: root.store.dismissToast()
            Behavior on y { ThemeSpring { id: slide; shape: Theme.detentSpring } }
            Behavior on opacity { ThemeSpring { shape: Theme.detentSpring } }
        }
    }

    // ---- update sheet, half the window high; closing it by Later or a swipe clears the flag
    Drawer {
        id: sheetDrawer
        edge: Qt.BottomEdge
        width: root.width
        height: root.height / 2
        dragMargin: 0 // it opens only when the store asks
        modal: true
        Component.onCompleted: if (root.store.update.showUpdateSheet) open()
        Connections {
            target: root.store.update
            function onShowUpdateSheetChanged() {
                if (root.store.update.showUpdateSheet)
                    sheetDrawer.open()
                else
                    sheetDrawer.close()
            }
        }
        onClosed: root.store.update.showUpdateSheet = false
        background: Rectangle {
            color: Theme.canvas
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.hairline
            }
        }
        KLUpdateSheet {
            id: sheetContent
            anchors.fill: parent
            update: root.store.update
            onDismissRequested: sheetDrawer.close()
            onDownloadRequested: function(url) { Qt.openUrlExternally(url) }
        }
    }
}
