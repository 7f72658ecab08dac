import QtQuick
import QtTest
import Kylith.Ui

// The Connect screen against its state tables: hero, triptych, device list, console, the taps
// and their haptics, and the vehicle sheet it opens.
Item {
    id: root
    width: 430
    height: 900

    TestCase {
        id: testCase
        name: "Connect"
        when: windowShown
        width: 430
        height: 900

        property AppStore store: null
        property ConnectView view: null

        Component {
            id: connectView
            ConnectView { width: 430; height: 900 }
        }

        function initTestCase() { Ui.animationsEnabled = false }
        function init() {
            store = testAccess.freshStore()
            // The fake central reports "powered on" once the event loop runs: after that, a
            // case's own Bluetooth state stays.
            tryVerify(function() { return store.connection.bluetoothReady })
            view = createTemporaryObject(connectView, root, { store: store })
            verify(view)
        }

        function sameColour(a, b) {
            var x = Qt.color(a), y = Qt.color(b)
            return Math.abs(x.r - y.r) < 0.003 && Math.abs(x.g - y.g) < 0.003 && Math.abs(x.b - y.b) < 0.003
                   && Math.abs(x.a - y.a) < 0.003
        }
        function named(item, name) {
            var found = []
            for (var i = 0; i < item.children.length; ++i) {
                var child = item.children[i]
                if (child.objectName === name)
                    found.push(child)
                found = found.concat(named(child, name))
            }
            return found
        }
        function one(name, within) { return named(within || view, name)[0] }
        function visibleNamed(name) { return named(view, name).filter(function(i) { return i.visible }) }
        // Scrolls the page so the item is on screen, then taps its centre.
        function tap(item) {
            var f = view.flickable
            var p = item.mapToItem(f.contentItem, 0, 0)
            f.contentY = Math.max(0, Math.min(p.y - 40, f.contentHeight - f.height))
            waitForRendering(view)
            mouseClick(item)
        }
        function triptychValue(i) { return named(one("heroTriptych"), "value")[i] }

        function test_hero_data() {
            return [
                { tag: "disconnected", connected: false, connecting: false, verified: false,
                  title: "Adapter Disconnected", status: "Bluetooth Ready", dot: Theme.redline },
                { tag: "connecting", connected: false, connecting: true, verified: false,
                  title: "Initializing VCI...", status: "Bluetooth Ready", dot: Theme.redline },
                { tag: "linked", connected: true, connecting: false, verified: false,
                  title: "vLinker MC+", status: "Adapter Linked · Waiting Ignition ON", dot: Theme.warnAmber },
                { tag: "verified", connected: true, connecting: false, verified: true,
                  title: "vLinker MC+", status: "CAN 0x7E0 → 0x7E8 Verified", dot: Theme.okGreen },
            ]
        }
        function test_hero(data) {
            testAccess.setBluetoothStatus("Bluetooth Ready")
            testAccess.setConnectedName("vLinker MC+")
            testAccess.setConnecting(data.connecting)
            testAccess.setConnected(data.connected)
            testAccess.setCanBusVerified(data.verified)
            testAccess.setConnectedKind(data.connected ? "WIFI TCP" : "DISCONNECTED")
            compare(one("heroTitle").text, data.title)
            compare(one("statusText").text, data.status)
            verify(sameColour(one("statusDot").color, data.dot))
            compare(one("disconnectButton").visible, data.connected)
            compare(one("connectingIndicator").visible, data.connecting && !data.connected)
            compare(triptychValue(1).text, data.connected ? "WIFI TCP" : "DISCONNECTED")
            verify(sameColour(triptychValue(1).color, data.connected ? Theme.hudIce : Theme.inkMedium))
            // While connecting the scan, the device rows and Link are off.
            testAccess.setDevices([{ name: "OBDII", rssi: -60, known: true, hint: "vLinker" }])
            compare(one("scanButton").enabled, !data.connecting)
            compare(one("deviceRow").enabled, !data.connecting)
            compare(one("linkButton").enabled, !data.connecting)
        }

        function test_battery_data() {
            return [
                { tag: "no reading", volts: 0, text: "—", accent: Theme.inkPrimary },
                { tag: "1.0 is no reading", volts: 1.0, text: "—", accent: Theme.inkPrimary },
                { tag: "just below 12", volts: 11.99, text: "12.0", accent: Theme.inkPrimary },
                { tag: "exactly 12", volts: 12.0, text: "12.0", accent: Theme.okGreen },
                { tag: "charging", volts: 14.26, text: "14.3", accent: Theme.okGreen },
            ]
        }
        function test_battery(data) {
            testAccess.setBatteryVolts(data.volts)
            compare(triptychValue(0).text, data.text)
            verify(sameColour(triptychValue(0).color, data.accent))
        }

        function test_ecuSlotColour_data() {
            return [0, 1, 2, 3, 4, 5].map(function(s) { return { tag: "slot " + s, slot: s } })
        }
        function test_ecuSlotColour(data) {
            testAccess.setAppliedMapSlot(data.slot)
            compare(triptychValue(2).text, store.map.activeMapBadge)
            verify(sameColour(triptychValue(2).color, data.slot === 3 ? Theme.redline : Theme.inkPrimary))
        }

        function test_visibleDevices_data() {
            var three = [{ name: "A", rssi: -50, known: false }, { name: "B", rssi: -60, known: false },
                         { name: "C", rssi: -70, known: false }]
            var five = [{ name: "P1", rssi: -40, known: false }, { name: "Vlink", rssi: -45, known: true, hint: "vLinker MC+" },
                        { name: "P3", rssi: -55, known: false }, { name: "P4", rssi: -65, known: false },
                        { name: "P5", rssi: -75, known: false }]
            return [
                { tag: "none known, OBD only: all", devices: three, all: false, names: ["A", "B", "C"] },
                { tag: "one known of five, OBD only", devices: five, all: false, names: ["Vlink"] },
                { tag: "one known of five, all BLE", devices: five, all: true, names: ["P1", "Vlink", "P3", "P4", "P5"] },
            ]
        }
        function test_visibleDevices(data) {
            testAccess.setDevices(data.devices)
            store.connection.showAllBleDevices = data.all
            compare(one("filterText").text, data.all ? "All BLE" : "OBD Only")
            var names = visibleNamed("deviceName").map(function(t) { return t.text })
            compare(names, data.names)
            verify(!one("emptyDevices").visible)
            var known = named(view, "deviceHint").filter(function(t) { return t.text === "vLinker MC+ · Ready" })
            compare(known.length, data.names.indexOf("Vlink") >= 0 ? 1 : 0)
            if (known.length)
                verify(sameColour(known[0].color, Theme.okGreen))
        }

        function test_emptyList() {
            verify(one("emptyDevices").visible)
            compare(one("emptyIcon").symbol, "antenna.radiowaves.left.and.right")
            compare(one("emptyText").text, "Plug Vgate vLinker MC+ into OBD-II port and tap Scan")
            testAccess.setScanning(true)
            compare(one("emptyIcon").symbol, "rays")
            compare(one("emptyText").text, "Listening for vLinker MC+ / IOS-Vlink / ELM327...")
            compare(one("scanText").text, "Stop BLE Scan")
        }

        // The console: the whole count, the newest 24 newest first, colours by direction.
        function test_console() {
            tap(one("consoleToggle"))
            verify(one("consolePanel").visible)
            compare(one("consoleChevron").symbol, "chevron.up")
            verify(one("consoleEmpty").visible)
            var directions = ["TX", "RX", "SYS", "tx"]
            for (var i = 1; i <= 30; ++i)
                testAccess.appendConsole("12:00:" + i, directions[i % 4], "line " + i)
            compare(one("consoleCount").text, "30 frames")
            var lines = named(view, "consoleLine")
            compare(lines.length, 24)
            compare(lines[0].lineText, "line 30")
            compare(lines[23].lineText, "line 7")
            verify(!one("consoleEmpty").visible)
            var expected = { "TX": Theme.hudIce, "RX": Theme.okGreen, "SYS": Theme.warnAmber, "tx": Theme.warnAmber }
            for (var j = 0; j < 4; ++j) {
                var dir = named(lines[j], "consoleDirection")[0]
                verify(sameColour(dir.color, expected[dir.text]), dir.text)
            }
            tap(one("consoleToggle"))
            verify(!one("consolePanel").visible)
            compare(testAccess.haptics(), ["tap", "tap"])
        }

        // Among advertising devices, a row keeps its place under the finger while its signal
        // changes, moves with its device when the order does, and the tap lands on that device.
        function test_deviceRowSurvivesItsSignalWhilePressed() {
            var vlink = testAccess.addBlePeripheral("vLinker MC+", true)
            var obd = testAccess.addBlePeripheral("OBDII", true)
            store.toggleBleScan()
            testAccess.advertise(vlink, -70)
            testAccess.advertise(obd, -60)
            function names() { return visibleNamed("deviceName").map(function(t) { return t.text }) }
            tryVerify(function() { return names().join("|") === "OBDII|vLinker MC+" })
            var row = named(view, "deviceRow").filter(function(r) { return one("deviceName", r).text === "vLinker MC+" })[0]
            var f = view.flickable
            f.contentY = Math.max(0, Math.min(row.mapToItem(f.contentItem, 0, 0).y - 40, f.contentHeight - f.height))
            waitForRendering(view)
            mousePress(row)
            verify(row.pressed)

            testAccess.advertise(vlink, -65)
            tryCompare(one("deviceRssi", row), "text", "-65 dBm")
            testAccess.advertise(vlink, -50) // now the strongest: first in the list
            tryVerify(function() { return names()[0] === "vLinker MC+" })
            verify(named(view, "deviceRow").indexOf(row) >= 0)
            verify(row.pressed)
            mouseRelease(row)
            compare(testAccess.bleConnectRequests(), [vlink])
            verify(store.connection.isConnecting)
            // The connect never completes: end it here, or its timeout fails it (with its haptic,
            // which is the process's) during a later case.
            store.disconnectAdapter()
            tryVerify(function() { return !store.connection.isConnecting })
        }

        // Which taps fire the screen's own haptic, and which controls ignore taps while disabled.
        function test_tapsAndHaptics() {
            testAccess.setBluetoothReady(false)
            compare(one("bleHeader").trailing, "CHECK BT")
            tap(one("scanButton"))
            compare(store.connection.isScanningBle, false)
            tap(one("filterButton"))
            compare(store.connection.showAllBleDevices, true)
            compare(testAccess.haptics(), ["tap"])
            testAccess.setCheckingUpdate(true)
            tap(one("checkUpdatesButton"))
            compare(testAccess.haptics(), ["tap"])
            testAccess.setConnecting(true)
            testAccess.setDevices([{ name: "OBDII", rssi: -60, known: true, hint: "vLinker" }])
            tap(one("deviceRow"))
            tap(one("linkButton"))
            compare(testAccess.haptics(), ["tap"])
            compare(store.activeToast, null) // neither operation ran
        }

        function test_updateBanner() {
            verify(!one("updateBanner").visible)
            testAccess.setAvailableUpdate(testAccess.release("1.5.0", 150, "https://dl.kylith.example/a.ipa", "Notes", null))
            verify(one("updateBanner").visible)
            compare(one("bannerTitle").text, "Update v1.5.0 Available")
            tap(one("updateBanner"))
            compare(store.update.showUpdateSheet, true)
            compare(testAccess.haptics(), ["tap"])
            testAccess.setAvailableUpdate(null)
            verify(!one("updateBanner").visible)
        }

        function test_vehicleTextsAndSheet() {
            compare(one("vehicleHeader").trailing, "1990 KG · DIESEL")
            compare(one("vehicleText").text, "1990 kg · CV/Nm")
            var plate = named(one("dataPlate"), "value")
            compare(plate[0].text, "Audi A6 C6 2.7 TDI Manual (1990 kg)")
            compare(plate[1].text, "Diesel · CV / Nm / bar")
            // Nothing read from an adapter or an ECU yet.
            compare(plate.slice(3).map(function(t) { return t.text }), ["—", "—", "— · —", "—"])
            tap(one("vehicleButton"))
            compare(testAccess.haptics(), ["tap"])
            verify(view.showVehicleSheet)
            tryVerify(function() { return view.vehicleSheet.opened })
            view.vehicleSheet.close()
            tryVerify(function() { return !view.showVehicleSheet })
        }

        function typeText(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }
        function test_wifiFieldsWriteTheStore() {
            var host = one("hostField")
            tap(host)
            host.selectAll()
            keyClick(Qt.Key_Delete)
            typeText("127.0.0.1")
            compare(store.connection.wifiHost, "127.0.0.1")
            var port = one("portField")
            tap(port)
            port.selectAll()
            typeText("3500x")
            compare(store.connection.wifiPort, "3500x") // unfiltered: the store decides
        }
    }
}
