import QtQuick
import QtTest
import Kylith.Ui

// The Dyno screen over store states: peak card, state line, buttons, plate, saved pulls and what
// its taps do.
Item {
    width: 430
    height: 1600

    Item {
        id: container
        anchors.fill: parent
    }

    TestCase {
        id: testCase
        name: "Dyno"
        when: windowShown
        width: 430
        height: 1600

        property AppStore store: null
        property DynoView view: null

        Component {
            id: dynoComponent
            DynoView { width: 430; height: 1600 }
        }

        function init() {
            Ui.animationsEnabled = false
            store = testAccess.freshStore()
            view = createTemporaryObject(dynoComponent, container, { store: store })
            verify(view)
        }

        function sameColour(a, b) {
            var x = Qt.color(a), y = Qt.color(b)
            return Math.abs(x.r - y.r) < 0.003 && Math.abs(x.g - y.g) < 0.003 && Math.abs(x.b - y.b) < 0.003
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
        function cell(kind, i) { return named(one("peaks"), kind)[i] }
        function plateValues() { return named(one("dataPlate"), "value").map(function (t) { return t.text }) }
        function visibleRows() { return named(view.contentItem, "runRow").filter(function (r) { return r.visible }) }

        function run(label, hp, nm, points) {
            return { label: label, hp: hp, kw: hp * 0.7355, nm: nm, hpRpm: 3800, nmRpm: 2200, points: points }
        }

        // First start: no peaks, STANDBY, the Arm button, no saved pulls.
        function test_firstStart() {
            compare(one("profileLine").text, "Audi A6 C6 2.7 TDI Manual · 1600–4400 RPM")
            for (var i = 0; i < 3; ++i)
                compare(cell("value", i).text, "—")
            compare(cell("caption", 0).text, "PEAK POWER")
            compare(cell("caption", 1).text, "CRANK DIN")
            compare(cell("caption", 2).text, "PEAK TORQUE")
            compare(cell("unit", 0).text, "CV")
            compare(cell("unit", 2).text, "Nm")
            compare(one("stateText").text, "STANDBY")
            verify(sameColour(one("stateText").color, Theme.inkLow))
            compare(one("primaryLabel").text, "Arm 3rd-Gear Pull")
            verify(sameColour(one("primaryFill").color, Theme.redline))
            verify(!one("savedPulls").visible)
            verify(!one("compareLegend").visible)
            compare(plateValues(), ["1990 kg (editable)", "Cd 0.28 × 2.26 m² (CdA 0.633)", "13.0 % · Crr 0.013",
                                    "26.5 km/h / 1k RPM (3RD)"])
        }

        function test_state_data() {
            return [
                { tag: "idle", kind: 0, n: 0, text: "STANDBY", colour: Theme.inkLow, label: "Arm 3rd-Gear Pull" },
                { tag: "armed", kind: 1, n: 0, text: "ARMED · WAIT 1600 RPM", colour: Theme.warnAmber, label: "Finish & Compute Pull" },
                { tag: "recording", kind: 2, n: 42, text: "REC · 42 PTS (2450 RPM)", colour: Theme.redline, label: "Finish & Compute Pull" },
                { tag: "completed", kind: 3, n: 0, text: "COMPLETE", colour: Theme.okGreen, label: "Arm 3rd-Gear Pull" },
            ]
        }
        function test_state(data) {
            testAccess.setRpm(2450.9)
            testAccess.setDynoState(data.kind, data.n)
            compare(one("stateText").text, data.text)
            verify(sameColour(one("stateText").color, data.colour))
            compare(one("primaryLabel").text, data.label)
            var pulling = data.kind === 1 || data.kind === 2
            verify(sameColour(one("primaryFill").color, pulling ? Theme.inkPrimary : Theme.redline))
            verify(sameColour(one("primaryLabel").color, pulling ? Theme.canvas : Theme.inkPrimary))
            verify(one("primaryButton").enabled)
            verify(one("resetButton").enabled)
        }

        // The profile's units convert the peaks; a reset keeps the captions' rpm.
        function test_peaksAndReset() {
            var ids = testAccess.setSavedDynoRuns([run("MAP 3", 300, 520, 12)])
            store.showSavedDynoRun(ids[0])
            compare(cell("value", 0).text, "300")
            compare(cell("value", 1).text, "220.7")
            compare(cell("value", 2).text, "520")
            compare(cell("caption", 0).text, "@ 3800 RPM")
            compare(cell("caption", 2).text, "@ 2200 RPM")
            var p = store.dyno.dynoParams
            p.powerUnit = "HP"
            p.torqueUnit = "lb-ft"
            store.dyno.dynoParams = p
            compare(cell("unit", 0).text, "HP")
            compare(cell("value", 0).text, Ui.fixed(store.live.displayPower(300), 0))
            compare(cell("value", 2).text, Ui.fixed(store.live.displayTorque(520), 0))
            mouseClick(one("resetButton"))
            for (var i = 0; i < 3; ++i)
                compare(cell("value", i).text, "—")
            compare(cell("caption", 0).text, "@ 3800 RPM")
            compare(cell("caption", 2).text, "@ 2200 RPM")
        }

        // A window narrower than 500 rpm prints as stored; the plate follows the live gear.
        function test_profileAndGear() {
            var p = store.dyno.dynoParams
            p.minRpm = 3000
            p.maxRpm = 3200
            store.dyno.dynoParams = p
            compare(one("profileLine").text, "Audi A6 C6 2.7 TDI Manual · 3000–3200 RPM")
            testAccess.setDynoState(1, 0)
            compare(one("stateText").text, "ARMED · WAIT 3000 RPM")
            testAccess.setLiveGear(31.04, true)
            compare(plateValues()[3], "31.0 km/h / 1k RPM (LIVE)")
        }

        // 20 saved runs: 8 rows, the header counts all; a row opens its run, the pill moves the overlay.
        function test_savedPulls() {
            var list = []
            for (var i = 0; i < 20; ++i)
                list.push(run("MAP " + (i % 5), 200 + i, 400 + i, 10))
            var ids = testAccess.setSavedDynoRuns(list)
            verify(one("savedPulls").visible)
            compare(one("trailing", one("savedHeader")).text, "20 runs")
            var rows = visibleRows()
            compare(rows.length, 8)
            compare(one("runPeaks", rows[1]).text, "201 CV  ·  401 Nm  (147.8 kW)")
            verify(one("runLine", rows[1]).text.startsWith("MAP 1 · "))

            testAccess.setDynoState(2, 5)
            one("runButton", rows[1]).clicked()
            compare(store.dyno.peakDynoHp, 201)
            compare(store.dyno.currentDynoPoints.length, 10)
            compare(one("stateText").text.indexOf("REC · 5 PTS"), 0)
            compare(one("primaryLabel").text, "Finish & Compute Pull")

            one("compareButton", rows[2]).clicked()
            compare(store.dyno.compareDynoRun.id, ids[2])
            compare(one("compareLabel", rows[2]).text, "Overlay ON")
            verify(sameColour(one("compareLabel", rows[2]).color, Theme.canvas))
            compare(one("compareLabel", rows[3]).text, "Compare")
            verify(sameColour(one("compareLabel", rows[3]).color, Theme.warnAmber))
            verify(one("compareLegend").visible)
            compare(one("compareLegendText").text, "VS MAP 2")

            one("compareButton", rows[3]).clicked()
            compare(store.dyno.compareDynoRun.id, ids[3])
            compare(one("compareLabel", rows[2]).text, "Compare")
            one("compareButton", rows[3]).clicked()
            compare(store.dyno.compareDynoRun, null)
            verify(!one("compareLegend").visible)
            compare(testAccess.haptics(), ["tap", "tap", "tap", "tap"])
        }

        // Specs taps and opens the profile sheet; the buttons call the store (offline arming says why).
        function test_taps() {
            mouseClick(one("specsButton"))
            compare(testAccess.haptics(), ["tap"])
            verify(view.showParamsSheet)
            view.showParamsSheet = false
            mouseClick(one("primaryButton"))
            verify(store.activeToast !== null)
            compare(store.dyno.dynoState.kind, 0)
        }
    }
}
