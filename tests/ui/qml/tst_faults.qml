import QtQuick
import QtTest
import Kylith.Ui

// The Faults screen over store states: the summary, the chips' badges, the fault groups, the raw
// log, the confirmation before a clear, and what each tap does.
Item {
    width: 430
    height: 1600

    Item {
        id: container
        anchors.fill: parent
    }

    TestCase {
        id: testCase
        name: "Faults"
        when: windowShown
        width: 430
        height: 1600

        property AppStore store: null
        property FaultsView view: null
        readonly property var allDests: [0x01, 0x02, 0x03, 0x08, 0x09, 0x17, 0x19, 0x53]

        Component {
            id: faultsComponent
            FaultsView { width: 430; height: 1600 }
        }

        function init() {
            Ui.animationsEnabled = false
            store = testAccess.freshStore()
            view = createTemporaryObject(faultsComponent, container, { store: store })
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
        function chip(code) { return one("chip_" + code) }

        function test_summary() {
            testAccess.setLastFaultScanSummary("No scan yet")
            compare(one("statusLine").text, "No scan yet")
            verify(sameColour(one("statusLine").color, Theme.inkHigh))
            compare(one("faultCount").text, "0")
            verify(sameColour(one("faultCount").color, Theme.okGreen))
            testAccess.setFaultProgressText("Scanning 03 ABS / ESP…")
            compare(one("statusLine").text, "Scanning 03 ABS / ESP…")
            verify(sameColour(one("statusLine").color, Theme.hudIce))
            compare(one("statusLine").font.weight, Font.DemiBold)
            testAccess.setFaultProgressText("")
            compare(one("statusLine").text, "No scan yet")
            testAccess.setFaultCodes([{ code: "P0401", moduleCode: "01", moduleName: "Engine" }])
            compare(one("faultCount").text, "1")
            verify(sameColour(one("faultCount").color, Theme.redline))
        }

        // While a scan or a clear runs the buttons and chips wait; the raw log header does not.
        function test_busy_data() {
            return [{ tag: "idle" }, { tag: "scanning", scanning: true }, { tag: "clearing", clearing: true }]
        }
        function test_busy(data) {
            testAccess.setScanningFaults(!!data.scanning)
            testAccess.setClearingFaults(!!data.clearing)
            var busy = !!data.scanning || !!data.clearing
            compare(one("scanButton").enabled, !busy)
            compare(one("clearButton").enabled, !busy)
            compare(chip("01").enabled, !busy)
            verify(one("rawLogHeader").enabled)
            compare(one("scanLabel").text, data.scanning ? "Scanning..." : "Scan All Modules")
            compare(one("clearLabel").text, data.clearing ? "Clearing..." : "Clear All Modules")
        }

        function test_badges_data() {
            return [
                { tag: "no result, selected", selected: true, text: "ON", colour: Theme.inkMedium, amber: false },
                { tag: "no result, not selected", selected: false, text: "SKIP", colour: Theme.inkLow, amber: false },
                { tag: "offline", selected: true, result: { online: false }, text: "OFF", colour: Theme.inkLow },
                { tag: "three faults", selected: true, result: { faultCount: 3 }, text: "\u26a0 3", colour: Theme.warnAmber, amber: true },
                { tag: "cleared to 0", selected: true, result: { faultCount: 0, clearOutcome: "Cleared" }, text: "CLR \u2713", colour: Theme.okGreen },
                { tag: "cleared, faults remain", selected: true, result: { faultCount: 2, clearOutcome: "Cleared" }, text: "\u26a0 2", colour: Theme.warnAmber, amber: true },
                { tag: "rejected, 0", selected: true, result: { faultCount: 0, clearOutcome: "Rejected" }, text: "\u2713 0", colour: Theme.okGreen },
                { tag: "failed with faults", selected: true, result: { faultCount: 4, clearOutcome: "Failed" }, text: "FAIL", colour: Theme.redline, amber: true },
                { tag: "unselected keeps its result", selected: false, result: { faultCount: 1 }, text: "\u26a0 1", colour: Theme.warnAmber, amber: true },
                { tag: "not reached in time", selected: true, result: { online: false, incomplete: true }, text: "INC", colour: Theme.warnAmber },
                { tag: "read late, nothing listed", selected: true, result: { faultCount: 0, incomplete: true, clearOutcome: "Cleared" }, text: "INC", colour: Theme.warnAmber },
                { tag: "read late, faults listed", selected: true, result: { faultCount: 2, incomplete: true }, text: "\u26a0 2+", colour: Theme.warnAmber, amber: true },
            ]
        }
        function test_badges(data) {
            if (!data.selected)
                testAccess.setSelectedModuleDests(allDests.filter(function(d) { return d !== 0x17 }))
            if (data.result) {
                var r = { moduleCode: "17" }
                for (var k in data.result) r[k] = data.result[k]
                testAccess.setModuleResults([r])
            }
            var c = chip("17")
            compare(one("badge", c).text, data.text)
            verify(sameColour(one("badge", c).color, data.colour))
            compare(c.opacity, data.selected ? 1 : 0.45)
            verify(sameColour(c.background.color, data.selected ? Theme.surface : "black"))
            var border = data.amber ? Ui.withOpacity(Theme.warnAmber, 0.65) : data.selected ? Theme.hairline : Theme.hairlineLight
            verify(sameColour(c.background.border.color, border))
            compare(one("trailing", one("modulesHeader")).text, (data.selected ? 8 : 7) + "/8 active")
        }

        function test_chipTapCallsStore() {
            mouseClick(chip("03"))
            verify(!store.faults.isModuleSelected(0x03))
            compare(one("trailing", one("modulesHeader")).text, "7/8 active")
            compare(one("badge", chip("03")).text, "SKIP")
            compare(chip("03").opacity, 0.45)
        }

        function test_groups() {
            testAccess.setFaultCodes([
                { code: "P0401", source: "STORED", statusMask: 0x09, description: "EGR flow insufficient", moduleCode: "01", moduleName: "Engine", isActive: true },
                { code: "U0155", source: "TP 2.0", statusMask: null, description: "Lost communication", moduleCode: "17", moduleName: "Dashboard / Cluster" },
                { code: "P2002", source: "UDS 19", description: "DPF efficiency", moduleCode: "01", moduleName: "Engine (later name)" },
            ])
            verify(!one("noFaults").visible)
            var g01 = one("group_01"), g17 = one("group_17")
            verify(g01 && g17)
            tryVerify(function() { return g01.y < g17.y }) // opened in order of first appearance
            compare(one("groupName", g01).text, "ENGINE")
            compare(one("groupCount", g01).text, "2 fault(s)")
            compare(one("groupCount", g17).text, "1 fault(s)")
            var codes = named(g01, "code").map(function(t) { return t.text })
            compare(codes, ["P0401", "P2002"])
            var first = named(g01, "fault")[0]
            compare(one("source", first).text, "STORED")
            compare(one("activity", first).text, "ACTIVE")
            verify(sameColour(one("activity", first).color, Theme.warnAmber))
            verify(one("status", first).visible)
            compare(one("status", first).text, "ST 09")
            var lost = named(g17, "fault")[0]
            compare(one("activity", lost).text, "STORED")
            verify(!one("status", lost).visible)
            compare(one("source", lost).text, "TP 2.0")
        }

        // A scan publishes its faults after each module: the rows of the modules before stay.
        function test_rowsStayWhenTheNextModuleComes() {
            var engine = [{ id: "E1", code: "P0401", moduleCode: "01", moduleName: "Engine" },
                          { id: "E2", code: "P2002", moduleCode: "01", moduleName: "Engine" }]
            testAccess.setModuleResults([{ moduleCode: "01", faultCount: 2 }])
            testAccess.setFaultCodes(engine)
            var group = one("group_01")
            var rows = named(group, "fault")
            compare(rows.length, 2)

            testAccess.setModuleResults([{ moduleCode: "01", faultCount: 2 }, { moduleCode: "17", faultCount: 1 }])
            testAccess.setFaultCodes(engine.concat([{ id: "C1", code: "U0155", moduleCode: "17", moduleName: "Cluster" }]))
            verify(one("group_17"))
            verify(one("group_01") === group)
            var after = named(group, "fault")
            compare(after.length, 2)
            verify(after[0] === rows[0] && after[1] === rows[1])
            compare(one("code", rows[1]).text, "P2002")
            compare(one("badge", chip("17")).text, "⚠ 1")
        }

        // An empty list is a clean car only when every module was read: modules the last scan or
        // clear left unread turn the count amber and the empty state names them.
        function test_emptyMemory_data() {
            var clean = { count: "0", countColour: Theme.okGreen, symbol: "checkmark.shield", iconColour: Theme.okGreen,
                          title: "0 Faults Loaded",
                          body: "Tap Scan All Modules to sweep Engine, Trans, ABS/ESP, Climate, Central Elec, Cluster, CAN Gateway, and EPB via VAG TP 2.0 + UDS." }
            var unread = ["03 ABS", "09 Central", "19 Gateway", "53 EPB"]
            return [
                { tag: "before any scan", expect: clean },
                { tag: "unread, then a clean verdict", unread: [["03 ABS"], []], expect: clean },
                { tag: "modules not read", unread: [unread], expect: {
                    count: "0", countColour: Theme.warnAmber, symbol: "exclamationmark.shield", iconColour: Theme.warnAmber,
                    title: "4 Module(s) Not Read",
                    body: "03 ABS · 09 Central · 19 Gateway · 53 EPB were not read, so their fault memories are unknown. Scan again with the ignition ON and the adapter close by, or with a faster adapter." } },
                { tag: "faults and modules not read", unread: [unread],
                  faults: [{ code: "00283", moduleCode: "03", moduleName: "ABS / ESP" }],
                  expect: { count: "1", countColour: Theme.redline } },
            ]
        }
        function test_emptyMemory(data) {
            for (var i = 0; i < (data.unread || []).length; ++i)
                testAccess.setUnreadModules(data.unread[i])
            if (data.faults)
                testAccess.setFaultCodes(data.faults)
            compare(one("faultCount").text, data.expect.count)
            verify(sameColour(one("faultCount").color, data.expect.countColour))
            var empty = one("noFaults")
            compare(empty.visible, !data.faults)
            if (data.faults) {
                verify(one("group_03").visible)
                return
            }
            var icon = one("emptyIcon", empty)
            verify(icon.text !== "")
            compare(icon.text, Ui.glyph(data.expect.symbol))
            verify(sameColour(icon.color, data.expect.iconColour))
            compare(one("emptyTitle", empty).text, data.expect.title)
            var body = one("emptyBody", empty)
            compare(body.text, data.expect.body)
            // Wrapped within the screen, never cut off.
            verify(body.lineCount > 1)
            verify(!body.truncated)
            verify(body.contentWidth <= body.width)
        }

        function test_rawLog() {
            testAccess.fillFaultLog(200)
            compare(one("frameCount").text, "200 frames")
            verify(!one("rawLog").visible)
            mouseClick(one("rawLogHeader"))
            compare(testAccess.haptics(), ["tap"])
            verify(one("rawLog").visible)
            var lines = named(one("rawLog"), "logText").filter(function(t) { return t.text !== "" })
            compare(lines.length, 45)
            compare(lines[0].text, "line 199")
            compare(lines[44].text, "line 155")
            // Open, the panel follows the log: a new run's frames replace the old ones.
            testAccess.fillFaultLog(3)
            compare(one("frameCount").text, "3 frames")
            lines = named(one("rawLog"), "logText").filter(function(t) { return t.text !== "" })
            compare(lines.map(function(t) { return t.text }), ["line 2", "line 1", "line 0"])
            mouseClick(one("rawLogHeader"))
            verify(!one("rawLog").visible)
        }

        // Clear asks first (with a warning); Cancel closes; the destructive button names the count
        // as it is when the alert shows and calls the store (offline: its warning toast).
        function test_clearConfirmation() {
            testAccess.setSelectedModuleDests([0x01])
            mouseClick(one("clearButton"))
            compare(testAccess.haptics(), ["warning"])
            verify(view.confirmClear)
            var alert = view.clearDialog
            tryCompare(alert, "opened", true)
            compare(one("alertActionLabel", alert.contentItem).text, "Clear All (1 Modules)")
            mouseClick(one("alertCancel", alert.contentItem))
            verify(!view.confirmClear)
            tryCompare(alert, "visible", false)
            verify(store.activeToast === null)

            mouseClick(one("clearButton"))
            tryCompare(alert, "opened", true)
            mouseClick(one("alertAction", alert.contentItem))
            verify(!view.confirmClear)
            verify(store.activeToast !== null)
        }
    }
}
