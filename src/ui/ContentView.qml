import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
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

    // A dock tap: another tab taps and switches; the selected tab does nothing.
    function selectTab(tab) {
        if (tab === store.selectedTab)
            return
        Ui.hapticTap()
        store.selectedTab = tab
    }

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

        // ---- bottom tab dock
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.hairline
            }
            RowLayout {
                id: dock
                Layout.fillWidth: true
                Layout.leftMargin: 6
                Layout.rightMargin: 6
                spacing: 0
                Repeater {
                    model: 6
                    T.AbstractButton {
                        id: cell
                        required property int index
                        readonly property bool selected: root.store.selectedTab === index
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
                                    symbol: root.store.symbolOfTab(cell.index)
                                    size: 16
                                    color: cell.ink
                                }
                                Text {
                                    objectName: "tabTitle"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: root.store.titleOfTab(cell.index)
                                    font: Theme.system(10, cell.selected ? Font.DemiBold : Font.Medium)
                                    color: cell.ink
                                }
                            }
                        }
                        onClicked: root.selectTab(index)
                    }
                }
                // qmllint enable unqualified
            }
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
        property var lastToast: null
        Connections {
            target: root.store
            function onActiveToastChanged() {
                if (root.store.activeToast !== null)
                    toastLayer.lastToast = root.store.activeToast
            }
        }
        Component.onCompleted: lastToast = root.store.activeToast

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
            info: root.store.update.availableUpdate
            onDismissRequested: sheetDrawer.close()
        }
    }
}
