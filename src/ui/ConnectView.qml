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

    readonly property var connection: store.connection
    readonly property var params: store.dyno.dynoParams
    readonly property string integerMass: Ui.truncated(params.massKg)
    // The store lists change row by row; these count every change so the derived lists follow.
    property int devicesRevision: 0
    property int consoleRevision: 0
    readonly property var visibleDevices: {
        devicesRevision
        var all = Ui.records(connection.discoveredDevices)
        if (connection.showAllBleDevices)
            return all
        var known = all.filter(function(d) { return d.isKnownObd })
        // Nothing recognised as an OBD adapter: the whole list rather than an empty one.
        return known.length > 0 ? known : all
    }
    readonly property var consoleWindow: {
        consoleRevision
        return Ui.records(connection.consoleLog, 24, true)
    }
    readonly property alias vehicleSheet: vehicleDrawer
    readonly property alias flickable: flick

    function directionColour(direction) {
        return direction === "TX" ? Theme.hudIce : direction === "RX" ? Theme.okGreen : Theme.warnAmber
    }
    function capitalised(text) {
        return String(text).toLowerCase().replace(/(^|\s)(\S)/g, function(m, space, c) { return space + c.toUpperCase() })
    }

    Connections {
        target: view.connection.discoveredDevices
        function onModelReset() { ++view.devicesRevision }
        function onRowsInserted() { ++view.devicesRevision }
        function onRowsRemoved() { ++view.devicesRevision }
        function onDataChanged() { ++view.devicesRevision }
    }
    Connections {
        target: view.connection.consoleLog
        function onModelReset() { ++view.consoleRevision }
        function onRowsInserted() { ++view.consoleRevision }
        function onRowsRemoved() { ++view.consoleRevision }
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
            spacing: 22

            // ---- 1. connection hero
            Rectangle {
                objectName: "hero"
                Layout.fillWidth: true
                Layout.preferredHeight: hero.implicitHeight + 32
                radius: Theme.radiusMD
                color: Theme.surface
                border.width: 1
                border.color: Theme.hairline
                ColumnLayout {
                    id: hero
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 14
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Text {
                                objectName: "heroTitle"
                                Layout.fillWidth: true
                                text: view.connection.isConnected ? view.connection.connectedName
                                      : view.connection.isConnecting ? "Initializing VCI..." : "Adapter Disconnected"
                                textFormat: Text.PlainText
                                font: Theme.system(22)
                                fontSizeMode: Text.HorizontalFit
                                minimumPointSize: Theme.fontPoints(22 * 0.75)
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                color: Theme.inkPrimary
                            }
                            // The status wraps under a narrow title row; the row measures its own
                            // height, which a wrapping text inside a row layout would leave stale.
                            Item {
                                Layout.fillWidth: true
                                implicitWidth: 15 + statusText.implicitWidth
                                implicitHeight: Math.max(statusText.height, 7)
                                Rectangle {
                                    objectName: "statusDot"
                                    // On the first line's middle.
                                    y: Math.max(0, (statusText.height / Math.max(1, statusText.lineCount) - height) / 2)
                                    width: 7
                                    height: 7
                                    radius: 3.5
                                    color: !view.connection.isConnected ? Theme.redline
                                           : view.connection.canBusVerified ? Theme.okGreen : Theme.warnAmber
                                }
                                Text {
                                    id: statusText
                                    objectName: "statusText"
                                    x: 15
                                    width: Math.max(0, parent.width - 15)
                                    text: !view.connection.isConnected ? view.connection.bluetoothStatus
                                          : view.connection.canBusVerified ? "CAN 0x7E0 → 0x7E8 Verified"
                                          : "Adapter Linked · Waiting Ignition ON"
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font: Theme.system(12.5)
                                    color: Theme.inkHigh
                                }
                            }
                        }
                        KLPlainButton {
                            id: disconnect
                            objectName: "disconnectButton"
                            visible: view.connection.isConnected
                            Layout.preferredHeight: 36
                            leftPadding: 12
                            rightPadding: 12
                            background: Rectangle {
                                radius: Theme.radiusSM
                                color: Ui.withOpacity(Theme.redline, 0.2)
                                border.width: 1
                                border.color: Ui.withOpacity(Theme.redline, 0.7)
                            }
                            contentItem: Text {
                                text: "Disconnect"
                                verticalAlignment: Text.AlignVCenter
                                font: Theme.system(12.5, Font.DemiBold)
                                color: Theme.inkPrimary
                            }
                            onClicked: view.store.disconnectAdapter()
                        }
                        KLActivityIndicator {
                            objectName: "connectingIndicator"
                            visible: !view.connection.isConnected && view.connection.isConnecting
                            tint: Theme.inkPrimary
                        }
                    }
                    KLTechnicalTriptych {
                        objectName: "heroTriptych"
                        Layout.fillWidth: true
                        items: [
                            { value: view.store.live.batteryVolts > 1.0 ? Ui.fixed(view.store.live.batteryVolts, 1) : "—",
                              unit: "V", caption: "Battery",
                              accent: view.store.live.batteryVolts >= 12.0 ? Theme.okGreen : Theme.inkPrimary },
                            { value: view.connection.connectedKind, unit: "", caption: "Transport",
                              accent: view.connection.isConnected ? Theme.hudIce : Theme.inkMedium },
                            { value: view.store.map.activeMapBadge, unit: "", caption: "ECU Slot",
                              accent: view.store.map.appliedMapSlot === 3 ? Theme.redline : Theme.inkPrimary }
                        ]
                    }
                }
            }

            // ---- 2. update banner
            KLPlainButton {
                id: banner
                objectName: "updateBanner"
                readonly property var info: view.store.update.availableUpdate
                visible: info !== null && info !== undefined
                Layout.fillWidth: true
                padding: 14
                background: Rectangle {
                    radius: Theme.radiusMD
                    color: Ui.withOpacity(Theme.okGreen, 0.1)
                    border.width: 1
                    border.color: Ui.withOpacity(Theme.okGreen, 0.65)
                }
                contentItem: RowLayout {
                    spacing: 12
                    Icon {
                        symbol: "arrow.down.circle.fill"
                        size: 20
                        font.weight: Font.DemiBold
                        color: Theme.okGreen
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "bannerTitle"
                            Layout.fillWidth: true
                            text: banner.visible ? "Update v" + banner.info.version + " Available" : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Theme.system(14, Font.DemiBold)
                            color: Theme.inkPrimary
                        }
                        Text {
                            Layout.fillWidth: true
                            text: banner.visible ? banner.info.changelog : ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font: Theme.system(11.5)
                            color: Theme.inkMedium
                        }
                    }
                    Label {
                        leftPadding: 10
                        rightPadding: 10
                        topPadding: 6
                        bottomPadding: 6
                        text: "Install"
                        font: Theme.mono(11, Font.Bold)
                        color: Theme.canvas
                        background: Rectangle {
                            radius: height / 2
                            color: Theme.okGreen
                        }
                    }
                }
                onClicked: {
                    Ui.hapticTap()
                    view.store.update.showUpdateSheet = true
                }
            }

            // ---- 3. vehicle profile and updates
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                KLSectionHeader {
                    objectName: "vehicleHeader"
                    Layout.fillWidth: true
                    title: "Vehicle Profile & App Updates"
                    trailing: view.integerMass + " KG · " + String(view.params.engineType).toUpperCase()
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    KLPlainButton {
                        objectName: "vehicleButton"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 44
                        background: Rectangle {
                            radius: Theme.radiusSM
                            color: Theme.surface
                            border.width: 1
                            border.color: Theme.hairline
                        }
                        contentItem: Item {
                            // A huge mass elides inside the button rather than running past it.
                            RowLayout {
                                anchors.centerIn: parent
                                width: Math.min(implicitWidth, parent.width - 8)
                                spacing: 7
                                Icon {
                                    symbol: "car.fill"
                                    size: 13
                                    color: Theme.inkPrimary
                                }
                                Text {
                                    objectName: "vehicleText"
                                    Layout.fillWidth: true
                                    Layout.minimumWidth: 0
                                    elide: Text.ElideRight
                                    text: view.integerMass + " kg · " + view.params.powerUnit + "/" + view.params.torqueUnit
                                    textFormat: Text.PlainText
                                    font: Theme.system(13, Font.DemiBold)
                                    color: Theme.inkPrimary
                                }
                            }
                        }
                        onClicked: {
                            Ui.hapticTap()
                            view.showVehicleSheet = true
                        }
                    }
                    KLPlainButton {
                        id: checkUpdates
                        objectName: "checkUpdatesButton"
                        enabled: !view.store.update.isCheckingUpdate
                        Layout.preferredHeight: 44
                        leftPadding: 12
                        rightPadding: 12
                        background: Rectangle {
                            radius: Theme.radiusSM
                            color: Theme.surfaceRaised
                            border.width: 1
                            border.color: Theme.hairline
                        }
                        contentItem: Row {
                            spacing: 6
                            KLActivityIndicator {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: view.store.update.isCheckingUpdate
                                width: 14
                                height: 14
                                tint: Theme.inkPrimary
                            }
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: !view.store.update.isCheckingUpdate
                                symbol: "arrow.triangle.2.circlepath"
                                size: 12.5
                                color: Theme.inkHigh
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Check Updates"
                                font: Theme.system(12.5, Font.DemiBold)
                                color: Theme.inkHigh
                            }
                        }
                        onClicked: {
                            Ui.hapticTap()
                            view.store.startCheckForUpdates(true)
                        }
                    }
                }
                Text {
                    objectName: "updateStatus"
                    Layout.fillWidth: true
                    text: view.store.update.updateStatusText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.mono(10.5)
                    color: Theme.inkLow
                }
            }

            // ---- 4. Bluetooth LE
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12
                KLSectionHeader {
                    objectName: "bleHeader"
                    Layout.fillWidth: true
                    title: "Bluetooth LE · vLinker MC+ & ELM327"
                    trailing: view.connection.bluetoothReady ? "BLE 5.0 ON" : "CHECK BT"
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    KLPlainButton {
                        id: scan
                        objectName: "scanButton"
                        readonly property bool scanning: view.connection.isScanningBle
                        enabled: view.connection.bluetoothReady && !view.connection.isConnecting
                        Layout.fillWidth: true
                        Layout.preferredHeight: 46
                        background: Rectangle {
                            radius: Theme.radiusSM
                            color: scan.scanning ? Theme.redline : Theme.inkPrimary
                        }
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: 8
                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: scan.scanning ? "stop.circle.fill" : "dot.radiowaves.left.and.right"
                                    size: 14
                                    color: scan.scanning ? Theme.inkPrimary : Theme.canvas
                                }
                                Text {
                                    objectName: "scanText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: scan.scanning ? "Stop BLE Scan" : "Scan vLinker / ELM BLE"
                                    font: Theme.system(14, Font.DemiBold)
                                    color: scan.scanning ? Theme.inkPrimary : Theme.canvas
                                }
                            }
                        }
                        onClicked: view.store.toggleBleScan()
                    }
                    KLPlainButton {
                        objectName: "filterButton"
                        Layout.preferredHeight: 46
                        leftPadding: 12
                        rightPadding: 12
                        background: Rectangle {
                            radius: Theme.radiusSM
                            color: Theme.surface
                            border.width: 1
                            border.color: Theme.hairline
                        }
                        contentItem: Text {
                            objectName: "filterText"
                            text: view.connection.showAllBleDevices ? "All BLE" : "OBD Only"
                            verticalAlignment: Text.AlignVCenter
                            font: Theme.system(12, Font.DemiBold)
                            color: Theme.inkHigh
                        }
                        onClicked: {
                            Ui.hapticTap()
                            view.connection.showAllBleDevices = !view.connection.showAllBleDevices
                        }
                    }
                }
                RowLayout {
                    objectName: "emptyDevices"
                    visible: view.visibleDevices.length === 0
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    Layout.bottomMargin: 12
                    spacing: 12
                    Icon {
                        objectName: "emptyIcon"
                        symbol: view.connection.isScanningBle ? "rays" : "antenna.radiowaves.left.and.right"
                        size: 16
                        color: Theme.inkMedium
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "emptyText"
                            Layout.fillWidth: true
                            text: view.connection.isScanningBle ? "Listening for vLinker MC+ / IOS-Vlink / ELM327..."
                                                                : "Plug Vgate vLinker MC+ into OBD-II port and tap Scan"
                            wrapMode: Text.Wrap
                            font: Theme.system(13.5, Font.Medium)
                            color: Theme.inkHigh
                        }
                        Text {
                            Layout.fillWidth: true
                            text: "GATT Profiles: 18F0/2AF0/2AF1 · FFF0/FFF1/FFF2 · FFE0/FFE1 · NUS · ISSC"
                            wrapMode: Text.Wrap
                            font: Theme.mono(10.5, Font.Normal)
                            color: Theme.inkLow
                        }
                    }
                }
                ColumnLayout {
                    visible: view.visibleDevices.length > 0
                    Layout.fillWidth: true
                    spacing: 0
                    // Qt 6.4's qmllint takes the screen's id inside a delegate for an unknown name.
                    // qmllint disable unqualified
                    Repeater {
                        model: view.visibleDevices
                        ColumnLayout {
                            id: deviceCell
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            spacing: 0
                            Rectangle {
                                visible: deviceCell.index > 0
                                Layout.fillWidth: true
                                Layout.preferredHeight: 1
                                color: Theme.hairlineLight
                            }
                            KLPlainButton {
                                id: deviceRow
                                objectName: "deviceRow"
                                readonly property var device: deviceCell.modelData
                                enabled: !view.connection.isConnecting
                                Layout.fillWidth: true
                                topPadding: 12
                                bottomPadding: 12
                                background: Item {}
                                contentItem: RowLayout {
                                    spacing: 12
                                    Rectangle {
                                        objectName: "deviceDot"
                                        width: 7
                                        height: 7
                                        radius: 3.5
                                        color: deviceRow.device.isKnownObd ? Theme.okGreen : Theme.inkLow
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Text {
                                            objectName: "deviceName"
                                            Layout.fillWidth: true
                                            text: deviceRow.device.name
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            font: Theme.system(15, Font.Medium)
                                            color: Theme.inkPrimary
                                        }
                                        Text {
                                            objectName: "deviceHint"
                                            Layout.fillWidth: true
                                            text: deviceRow.device.isKnownObd ? deviceRow.device.matchedHint + " · Ready" : "BLE Peripheral"
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            font: Theme.system(11.5)
                                            color: deviceRow.device.isKnownObd ? Theme.okGreen : Theme.inkMedium
                                        }
                                    }
                                    Text {
                                        text: deviceRow.device.rssi + " dBm"
                                        font: Theme.mono(11.5)
                                        color: Theme.inkMedium
                                    }
                                    Icon {
                                        symbol: "chevron.right"
                                        size: 12
                                        color: Theme.inkLow
                                    }
                                }
                                onClicked: view.store.connectBle(deviceRow.device)
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
            }

            // ---- 5. Wi-Fi
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12
                KLSectionHeader {
                    Layout.fillWidth: true
                    title: "Wi-Fi TCP Adapter"
                    trailing: "192.168.0.10:35000"
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    TextField {
                        id: host
                        objectName: "hostField"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 46
                        leftPadding: 12
                        rightPadding: 12
                        placeholderText: "192.168.0.10"
                        placeholderTextColor: Theme.inkLow
                        text: view.connection.wifiHost
                        inputMethodHints: Qt.ImhFormattedNumbersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        font: Theme.mono(14)
                        color: Theme.inkPrimary
                        selectionColor: Theme.hudIce
                        background: Rectangle {
                            radius: Theme.radiusSM
                            color: Theme.surface
                            border.width: 1
                            border.color: Theme.hairline
                        }
                        onTextEdited: view.connection.wifiHost = text
                    }
                    TextField {
                        id: port
                        objectName: "portField"
                        Layout.preferredWidth: 84
                        Layout.preferredHeight: 46
                        horizontalAlignment: TextInput.AlignHCenter
                        placeholderText: "35000"
                        placeholderTextColor: Theme.inkLow
                        text: view.connection.wifiPort
                        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                        font: Theme.mono(14)
                        color: Theme.inkPrimary
                        selectionColor: Theme.hudIce
                        background: Rectangle {
                            radius: Theme.radiusSM
                            color: Theme.surface
                            border.width: 1
                            border.color: Theme.hairline
                        }
                        onTextEdited: view.connection.wifiPort = text
                    }
                    KLPlainButton {
                        objectName: "linkButton"
                        enabled: !view.connection.isConnecting
                        Layout.preferredWidth: 72
                        Layout.preferredHeight: 46
                        background: Rectangle {
                            radius: Theme.radiusSM
                            color: Theme.frosted
                            border.width: 1
                            border.color: Theme.hairline
                        }
                        contentItem: Text {
                            text: "Link"
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font: Theme.system(14, Font.DemiBold)
                            color: Theme.inkPrimary
                        }
                        onClicked: view.store.connectWifi()
                    }
                }
            }

            // ---- 6. console
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                KLPlainButton {
                    objectName: "consoleToggle"
                    Layout.fillWidth: true
                    topPadding: 6
                    bottomPadding: 6
                    background: Item {}
                    contentItem: RowLayout {
                        Text {
                            text: "RAW AT / CAN BUS LOG"
                            font: Theme.system(11, Font.DemiBold, 1.5)
                            color: Theme.inkMedium
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            objectName: "consoleCount"
                            text: view.connection.consoleLog.count + " frames"
                            font: Theme.mono(11)
                            color: Theme.inkLow
                        }
                        Icon {
                            objectName: "consoleChevron"
                            symbol: view.showConsole ? "chevron.up" : "chevron.down"
                            size: 11
                            color: Theme.inkLow
                        }
                    }
                    onClicked: {
                        Ui.hapticTap()
                        view.showConsole = !view.showConsole
                    }
                }
                Rectangle {
                    objectName: "consolePanel"
                    visible: view.showConsole || opacity > 0
                    Layout.fillWidth: true
                    Layout.preferredHeight: consoleColumn.implicitHeight + 24
                    radius: Theme.radiusSM
                    color: Theme.surface
                    border.width: 1
                    border.color: Theme.hairlineLight
                    // Opens and closes on the quick spring; shown until it has faded out.
                    opacity: view.showConsole ? 1 : 0
                    Behavior on opacity { ThemeSpring { shape: Theme.quickSnap } }
                    ColumnLayout {
                        id: consoleColumn
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 4
                        Text {
                            objectName: "consoleEmpty"
                            visible: view.consoleWindow.length === 0
                            Layout.fillWidth: true
                            text: "ATZ · ATE0 · ATL0 · ATS0 · ATH1 · ATSP6 · ATSH 7E0 · ATCRA 7E8 · STFAC · ATCAF1"
                            wrapMode: Text.Wrap
                            font: Theme.mono(10.5)
                            color: Theme.inkLow
                        }
                        // qmllint disable unqualified
                        Repeater {
                            model: view.consoleWindow
                            RowLayout {
                                id: line
                                objectName: "consoleLine"
                                required property var modelData
                                readonly property string direction: modelData.direction
                                readonly property string lineText: modelData.text
                                Layout.fillWidth: true
                                spacing: 6
                                Text {
                                    Layout.alignment: Qt.AlignTop
                                    text: line.modelData.time
                                    textFormat: Text.PlainText
                                    font: Theme.mono(10)
                                    color: Theme.inkLow
                                }
                                Text {
                                    objectName: "consoleDirection"
                                    Layout.alignment: Qt.AlignTop
                                    Layout.preferredWidth: 24
                                    text: line.direction
                                    textFormat: Text.PlainText
                                    font: Theme.mono(10, Font.Bold)
                                    color: view.directionColour(line.direction)
                                }
                                Text {
                                    Layout.alignment: Qt.AlignTop
                                    Layout.fillWidth: true
                                    text: line.lineText
                                    textFormat: Text.PlainText
                                    wrapMode: Text.WrapAnywhere
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    font: Theme.mono(10.5)
                                    color: Theme.inkHigh
                                }
                            }
                        }
                        // qmllint enable unqualified
                    }
                }
            }

            // ---- 7. data plate
            KLVehicleDataPlate {
                objectName: "dataPlate"
                Layout.fillWidth: true
                rows: [
                    ["Vehicle Profile", view.params.vehicleName + " (" + view.integerMass + " kg)"],
                    ["Engine / Units", view.capitalised(view.params.engineType) + " · " + view.params.powerUnit
                                       + " / " + view.params.torqueUnit + " / " + view.params.boostUnit],
                    ["CAN Bus", "ISO 15765-4 500k · Tx 0x7E0 → Rx 0x7E8"],
                    ["Adapter Chip", view.connection.adapterBanner],
                    ["STN Firmware", view.connection.stnFirmware],
                    ["ECU Part / SW", view.connection.ecuPartNumber + " · " + view.connection.ecuSwVersion],
                    ["VIN", view.connection.vehicleVin]
                ]
            }
        }
    }

    // ---- the vehicle profile, at the large height; a swipe or Done clears the flag
    Drawer {
        id: vehicleDrawer
        edge: Qt.BottomEdge
        width: view.Window.width
        height: view.Window.height - 40
        modal: true
        dragMargin: 0 // it opens only from the vehicle button
        enter: Transition { NumberAnimation { property: "position"; to: 1; duration: Ui.animationsEnabled ? 260 : 0 } }
        exit: Transition { NumberAnimation { property: "position"; to: 0; duration: Ui.animationsEnabled ? 220 : 0 } }
        onClosed: view.showVehicleSheet = false
        background: Rectangle { color: Theme.canvas; radius: Theme.radiusMD }
        DynoParamsSheet {
            anchors.fill: parent
            profile: view.store.dyno
            onDismissRequested: vehicleDrawer.close()
        }
    }
    onShowVehicleSheetChanged: showVehicleSheet ? vehicleDrawer.open() : vehicleDrawer.close()
}
