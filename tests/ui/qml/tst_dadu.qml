import QtQuick
import QtTest
import Kylith.Ui

// The Dadu screen over store states: texts, colours and enabled rules, and what its taps do.
Item {
    width: 430
    height: 1400

    Item {
        id: container
        anchors.fill: parent
    }

    TestCase {
        id: testCase
        name: "Dadu"
        when: windowShown
        width: 430
        height: 1400

        property AppStore store: null
        property DaduView view: null

        Component {
            id: daduComponent
            DaduView { width: 430; height: 1400 }
        }

        function initTestCase() { Ui.animationsEnabled = false }
        function init() {
            store = testAccess.freshStore()
            store.selectedTab = AppStore.Tab.live // the tab the screen is shown on
            view = createTemporaryObject(daduComponent, container, { store: store })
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
        function one(name, within) { return named(within || view.contentItem, name)[0] }
        function tileValue(name) { return one("value", one("tile_" + name)) }
        // The triptych's three cells: power, torque, boost.
        function cellValue(i) { return named(one("triptych"), "value")[i] }
        function cellUnit(i) { return named(one("triptych"), "unit")[i] }
        function cellCaption(i) { return named(one("triptych"), "caption")[i] }

        function test_pollingHeader() {
            compare(one("pollingLine").text, "Polling Paused · Tap Start")
            verify(sameColour(one("pollingLine").color, Theme.inkLow))
            compare(one("pollLabel").text, "Start Dadu")
            verify(sameColour(one("pollBackground").color, Theme.inkPrimary))
            testAccess.setLive("pollHz", 7.44)
            testAccess.setLivePolling(true)
            compare(one("pollingLine").text, "Polling 0x7E0 @ 7.4 Hz")
            verify(sameColour(one("pollingLine").color, Theme.okGreen))
            compare(one("pollLabel").text, "Pause")
            verify(sameColour(one("pollLabel").color, Theme.inkPrimary))
            verify(sameColour(one("pollBackground").color, Theme.redline))
        }

        // Never disabled: offline, Start leaves polling off and the store says why.
        function test_startWhileOffline() {
            verify(one("pollButton").enabled)
            mouseClick(one("pollButton"))
            verify(!store.live.isLivePolling)
            verify(store.activeToast !== null)
        }

        function test_badge_data() {
            return [
                { tag: "no slot", slot: 0, cold: false, shown: "plainBadge", text: "UDS 31 01 FD 01..04" },
                { tag: "slot title", slot: 2, cold: false, shown: "plainBadge", text: "V4 + Ghost Cam" },
                { tag: "cold cap", slot: 2, cold: true, shown: "coldBadge" },
                { tag: "immo over cold", slot: 5, cold: true, shown: "immoBadge" },
            ]
        }
        function test_badge(data) {
            testAccess.setAppliedMapSlot(data.slot)
            testAccess.setColdEngineCapped(data.cold)
            for (const name of ["plainBadge", "coldBadge", "immoBadge"])
                compare(one(name).visible, name === data.shown, name)
            if (data.text !== undefined)
                compare(one(data.shown).text, data.text)
        }

        function test_slotButtons_data() {
            return [
                { tag: "none applied", applied: 0 },
                { tag: "MAP 2 (not hot)", applied: 2 },
                { tag: "MAP 4 (hot)", applied: 4 },
                { tag: "MAP 5: no driving slot active", applied: 5 },
            ]
        }
        function test_slotButtons(data) {
            testAccess.setAppliedMapSlot(data.applied)
            for (var raw = 1; raw <= 4; ++raw) {
                var button = one("slotButton" + raw)
                var active = raw === data.applied, hot = raw >= 3
                var fill = active ? (hot ? Theme.redline : Theme.inkPrimary) : Theme.surface
                var code = active ? (hot ? Theme.inkPrimary : Theme.canvas) : (hot ? Theme.redline : Theme.inkPrimary)
                verify(sameColour(button.background.color, fill), "fill " + raw)
                verify(sameColour(button.background.border.color, active ? fill : Theme.hairline), "border " + raw)
                verify(sameColour(one("code", button).color, code), "code " + raw)
                compare(one("code", button).text, "M" + raw)
                compare(one("tag", button).text, ["V4", "GHOST", "FLAME", "BEAST"][raw - 1])
            }
        }

        function test_immoButton_data() {
            return [
                { tag: "neither", slot: 2, zero: false, enabled: false, fill: Theme.surface, text: "M5", opacity: 0.45 },
                { tag: "armable", slot: 2, zero: true, enabled: true, fill: Theme.surface, text: "M5", opacity: 1 },
                { tag: "locked", slot: 5, zero: false, enabled: true, fill: Theme.redline, text: "IMMO", opacity: 1 },
            ]
        }
        function test_immoButton(data) {
            testAccess.setAppliedMapSlot(data.slot)
            testAccess.setRpmConfirmedZero(data.zero)
            var button = one("immoButton")
            compare(button.enabled, data.enabled)
            compare(button.opacity, data.opacity)
            compare(one("immoText").text, data.text)
            verify(sameColour(one("immoBackground").color, data.fill))
            var symbol = data.slot === 5 ? Theme.inkPrimary : data.zero ? Theme.warnAmber : Theme.inkLow
            verify(sameColour(one("immoSymbol").color, symbol))
        }

        // While a switch runs the slots wait; the IMMO button keeps its own rule.
        function test_switchingDisablesSlotsOnly() {
            testAccess.setRpmConfirmedZero(true)
            testAccess.setSwitchingMap(true)
            for (var raw = 1; raw <= 4; ++raw)
                verify(!one("slotButton" + raw).enabled)
            verify(one("immoButton").enabled)
            testAccess.setSwitchingMap(false)
            verify(one("slotButton1").enabled)
        }

        // Armable: one tap goes to the Map tab, and nothing goes to the adapter (offline, no toast).
        function test_immoTapGoesToMapTab() {
            testAccess.setRpmConfirmedZero(true)
            mouseClick(one("immoButton"))
            compare(store.selectedTab, AppStore.Tab.map)
            compare(store.activeToast, null)
            compare(testAccess.haptics(), [])
        }

        // A slot tap reaches the store: offline, its warning toast.
        function test_slotTapCallsStore() {
            mouseClick(one("slotButton3"))
            verify(store.activeToast !== null)
            compare(store.selectedTab, AppStore.Tab.live)
        }

        function test_triptych_data() {
            return [
                { tag: "power 0.5 is 0", cv: 0.5, powerText: "0", powerRed: false },
                { tag: "power 240", cv: 240, powerText: "240", powerRed: false },
                { tag: "power 240.1 red", cv: 240.1, powerText: "240", powerRed: true },
                { tag: "300 CV in HP", cv: 300, unit: "HP", powerText: "296", powerRed: true },
                { tag: "torque exactly 1 is 0", nm: 1, torqueText: "0" },
                { tag: "torque 412.6", nm: 412.6, torqueText: "413" },
                { tag: "boost 0 formatted", map: 0, baro: 0, boostText: "0.00", boostRed: false },
                { tag: "boost 1.75", map: 175, baro: 0, boostText: "1.75", boostRed: false },
                { tag: "boost 1.76 red", map: 176, baro: 0, boostText: "1.76", boostRed: true },
                { tag: "boost psi", map: 200, baro: 0, boostUnit: "psi", boostText: "29.0", boostRed: true },
            ]
        }
        function test_triptych(data) {
            if (data.unit || data.boostUnit) {
                var p = store.dyno.dynoParams
                if (data.unit) p.powerUnit = data.unit
                if (data.boostUnit) p.boostUnit = data.boostUnit
                store.dyno.dynoParams = p
            }
            const readings = { livePowerCv: data.cv, liveComputedNm: data.nm, mapKpa: data.map, baroKpa: data.baro }
            for (const name in readings) {
                if (readings[name] !== undefined)
                    verify(testAccess.setLive(name, readings[name]), name)
            }
            testAccess.setLivePowerSource("MAF LIVE")
            if (data.powerText !== undefined) {
                compare(cellValue(0).text, data.powerText)
                verify(sameColour(cellValue(0).color, data.powerRed ? Theme.redline : Theme.inkPrimary))
                compare(cellUnit(0).text, data.unit || "CV")
                compare(cellCaption(0).text, "POWER · MAF LIVE")
            }
            if (data.torqueText !== undefined) {
                compare(cellValue(1).text, data.torqueText)
                verify(sameColour(cellValue(1).color, Theme.hudIce))
            }
            if (data.boostText !== undefined) {
                compare(cellValue(2).text, data.boostText)
                verify(sameColour(cellValue(2).color, data.boostRed ? Theme.redline : Theme.inkPrimary))
                compare(cellUnit(2).text, data.boostUnit || "bar")
            }
        }

        // A change of unit while the screen shows converts the figure already on it.
        function test_unitChangeConvertsTheShownFigure() {
            testAccess.setLive("livePowerCv", 300)
            compare(cellValue(0).text, "300")
            var p = store.dyno.dynoParams
            p.powerUnit = "HP"
            store.dyno.dynoParams = p
            compare(cellUnit(0).text, "HP")
            compare(cellValue(0).text, "296")
        }

        function test_sectionTrailing_data() {
            return [
                { tag: "whole part", mass: 1990.9, type: "Diesel", text: "1990 KG · DIESEL" },
                { tag: "no number", mass: NaN, type: "petrol", text: "— KG · PETROL" },
                { tag: "beyond integers", mass: 1e300, type: "x", text: "— KG · X" },
            ]
        }
        function test_sectionTrailing(data) {
            var p = store.dyno.dynoParams
            p.massKg = data.mass
            p.engineType = data.type
            store.dyno.dynoParams = p
            compare(one("trailing", one("telemetryHeader")).text, data.text)
        }

        function test_tiles_data() {
            return [
                { tag: "initial values", tile: "map", set: {}, text: "101", accent: Theme.inkPrimary },
                { tag: "battery none", tile: "battery", set: { batteryVolts: 0 }, text: "—", accent: Theme.inkPrimary },
                { tag: "battery negative", tile: "battery", set: { batteryVolts: -1 }, text: "—", accent: Theme.inkPrimary },
                { tag: "battery 11.79", tile: "battery", set: { batteryVolts: 11.79 }, text: "11.79", accent: Theme.redline },
                { tag: "battery 11.8", tile: "battery", set: { batteryVolts: 11.8 }, text: "11.80", accent: Theme.inkPrimary },
                { tag: "battery 13.19", tile: "battery", set: { batteryVolts: 13.19 }, text: "13.19", accent: Theme.inkPrimary },
                { tag: "battery 13.2", tile: "battery", set: { batteryVolts: 13.2 }, text: "13.20", accent: Theme.okGreen },
                { tag: "rail 1650", tile: "rail", set: { railKpa: 165000 }, text: "1650", accent: Theme.inkPrimary },
                { tag: "rail 1650.1", tile: "rail", set: { railKpa: 165010 }, text: "1650", accent: Theme.hudIce },
                { tag: "coolant 105", tile: "coolant", set: { coolantC: 105 }, text: "105", accent: Theme.inkPrimary },
                { tag: "coolant 105.1", tile: "coolant", set: { coolantC: 105.1 }, text: "105", accent: Theme.redline },
                { tag: "iat 65", tile: "iat", set: { iatC: 65 }, text: "65", accent: Theme.inkPrimary },
                { tag: "iat 65.1", tile: "iat", set: { iatC: 65.1 }, text: "65", accent: Theme.warnAmber },
                { tag: "maf always ice", tile: "maf", set: { mafGramsPerSec: 12.34 }, text: "12.3", accent: Theme.hudIce },
                { tag: "speed", tile: "speed", set: { speedKmh: 87.6 }, text: "88", accent: Theme.inkPrimary },
            ]
        }
        function test_tiles(data) {
            for (const name in data.set)
                verify(testAccess.setLive(name, data.set[name]), name)
            compare(tileValue(data.tile).text, data.text)
            verify(sameColour(tileValue(data.tile).color, data.accent))
        }

        function test_pedalPid_data() {
            return [
                { tag: "0111 whatever the raw value", pid49: false, raw: 23.5, text: "0111" },
                { tag: "0149 at 0.1", pid49: true, raw: 0.1, text: "0149" },
                { tag: "0149 with raw", pid49: true, raw: 23.5, text: "0149 · 23.5%" },
            ]
        }
        function test_pedalPid(data) {
            testAccess.setUsesPid49Pedal(data.pid49)
            testAccess.setLive("pedalRawPct", data.raw)
            testAccess.setLive("pedalPct", 41.26)
            compare(one("pid", one("tile_pedal")).text, data.text)
            compare(tileValue("pedal").text, "41.3")
        }
    }
}
