import QtQuick
import QtTest
import Kylith.Ui

// The Drag screen over store states: the chips, the timer card per state and source, the
// triptych's thresholds, the records list, and what each tap does.
Item {
    width: 430
    height: 2000

    Item {
        id: container
        anchors.fill: parent
    }

    TestCase {
        id: testCase
        name: "Drag"
        when: windowShown
        width: 430
        height: 2000

        property AppStore store: null
        property DragView view: null

        Component {
            id: dragComponent
            DragView { width: 430; height: 2000 }
        }

        function init() {
            Ui.animationsEnabled = false
            store = testAccess.freshStore()
            view = createTemporaryObject(dragComponent, container, { store: store })
            verify(view)
            // Shown, the screen asked for the GPS, which this machine does not give: back to the
            // store's first values for the tests that start there.
            testAccess.setGps("GPS Standby", 99, 0)
        }

        function test_shownAsksForTheGps() {
            var again = createTemporaryObject(dragComponent, container, { store: store })
            verify(again)
            tryCompare(one("statusLine"), "text", "GPS Permission Denied — enable in iOS Settings · ±99.0 m · 0.0 Hz", 5000)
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
        function shown(name) { var i = one(name); return i !== undefined && i.visible }
        function triptychValues() {
            return named(one("triptych"), "value").map(function(t) { return t.text })
        }

        function test_firstStart() {
            verify(shown("discipline_0–100 km/h"))
            verify(sameColour(one("discipline_0–100 km/h").background.color, Theme.inkPrimary))
            verify(!shown("presetRow"))
            verify(sameColour(one("source_GPS").background.color, Theme.surfaceRaised))
            verify(sameColour(one("source_OBD 010D").background.color, Theme.surface))
            compare(one("rangeLabel").text, "0–100 KM/H")
            compare(one("stateBadge").text, "STANDBY")
            compare(one("timeText").text, "00.00")
            verify(shown("statusLine"))
            compare(one("statusLine").text, "GPS Standby · ±99.0 m · 0.0 Hz")
            compare(one("armLabel").text, "Arm Auto-Start Timer")
            verify(shown("emptyRecords"))
            compare(one("recordsHeader").trailing, "0 saved")
        }

        // Each timer state: its badge, its colours, the time and the arm button's text.
        function test_states_data() {
            return [
                { tag: "idle", kind: 0, msg: "", sec: 0, badge: "STANDBY", badgeColour: Theme.inkLow,
                  timeColour: Theme.inkPrimary, time: "00.00", arm: "Arm Auto-Start Timer" },
                { tag: "armed", kind: 1, msg: "Waiting for launch…", sec: 0, badge: "ARMED",
                  badgeColour: Theme.warnAmber, timeColour: Theme.inkPrimary, time: "00.00", arm: "Re-Arm Timer" },
                { tag: "running", kind: 2, msg: "", sec: 5.432, badge: "TIMING LIVE", badgeColour: Theme.redline,
                  timeColour: Theme.redline, time: "05.43", arm: "Re-Arm Timer" },
                { tag: "finished", kind: 3, msg: "", sec: 7.999, badge: "FINISHED", badgeColour: Theme.okGreen,
                  timeColour: Theme.okGreen, time: "08.00", arm: "Re-Arm Timer" },
                { tag: "three digits", kind: 3, msg: "", sec: 123.454, badge: "FINISHED", badgeColour: Theme.okGreen,
                  timeColour: Theme.okGreen, time: "123.45", arm: "Re-Arm Timer" }
            ]
        }
        function test_states(data) {
            testAccess.setDragState(data.kind, data.msg, data.sec)
            compare(one("stateBadge").text, data.badge)
            verify(sameColour(one("stateBadge").color, data.badgeColour))
            compare(one("timeText").text, data.time)
            verify(sameColour(one("timeText").color, data.timeColour))
            compare(one("armLabel").text, data.arm)
            if (data.kind === 1) {
                compare(one("statusLine").text, data.msg)
                verify(sameColour(one("statusLine").color, Theme.warnAmber))
            } else {
                verify(sameColour(one("statusLine").color, Theme.inkMedium))
            }
        }

        function test_obdStatusLineOnlyWhileArmed() {
            mouseClick(one("source_OBD 010D"))
            compare(testAccess.haptics(), ["tap", "tap"]) // the chip's, then the reset's
            compare(store.drag.dragSource, "OBD 010D")
            verify(!shown("statusLine"))
            testAccess.setDragState(1, "Stop the car to arm", 0)
            verify(shown("statusLine"))
            compare(one("statusLine").text, "Stop the car to arm")
            testAccess.setDragState(3, "", 6.5)
            verify(!shown("statusLine"))
            compare(named(one("triptych"), "caption")[0].text, "OBD 010D")
        }

        function test_rollingPresets() {
            testAccess.setDragState(3, "", 6.5)
            mouseClick(one("discipline_Rolling"))
            compare(store.drag.dragState.kind, 0)
            verify(shown("presetRow"))
            tryVerify(function() { return one("preset_80_120").width > 40 }, 5000) // laid out before it is tapped
            verify(sameColour(one("preset_60_130").background.color, Theme.inkPrimary))
            verify(sameColour(one("preset_80_120").background.color, Theme.surface))
            compare(one("rangeLabel").text, "60–130 KM/H")
            testAccess.setDragState(3, "", 6.5)
            testAccess.clearHaptics()
            mouseClick(one("preset_80_120"))

            compare(testAccess.haptics(), ["tap", "tap"])
            compare(store.drag.rollingStartKmh, 80)
            compare(store.drag.rollingEndKmh, 120)
            compare(store.drag.dragState.kind, 0)
            verify(sameColour(one("preset_80_120").background.color, Theme.inkPrimary))
            verify(sameColour(one("preset_60_130").background.color, Theme.surface))
            compare(one("rangeLabel").text, "80–120 KM/H")
            mouseClick(one("discipline_100–200 km/h"))
            verify(!shown("presetRow"))
            compare(one("rangeLabel").text, "100–200 KM/H")
        }

        function test_peakGThreshold_data() {
            return [
                { tag: "0.45 stays white", g: 0.45, text: "0.45", red: false },
                { tag: "0.46 turns red", g: 0.46, text: "0.46", red: true }
            ]
        }
        function test_peakGThreshold(data) {
            testAccess.setDragReadings(87.26, data.g, 42.6)
            compare(triptychValues(), ["87.3", data.text, "43"])
            verify(sameColour(named(one("triptych"), "value")[1].color, data.red ? Theme.redline : Theme.inkPrimary))
        }

        function test_records() {
            var list = []
            for (var i = 0; i < 14; ++i)
                list.push({ elapsedSec: 5 + i * 0.25, peakG: 0.5, distanceM: 98.6, mapLabel: "MAP " + (1 + i % 4) })
            testAccess.setDragRecords(list)
            verify(!shown("emptyRecords"))
            compare(one("recordsHeader").trailing, "14 saved")
            var rows = named(view.contentItem, "record")
            compare(rows.length, 12)
            compare(one("rankText", rows[0]).text, "01")
            compare(one("rankText", rows[11]).text, "12")
            verify(sameColour(one("rankBadge", rows[0]).color, Theme.inkPrimary))
            verify(sameColour(one("rankBadge", rows[1]).color, Theme.surfaceRaised))
            compare(one("recordTitle", rows[0]).text, "0–100 km/h · MAP 1")
            compare(one("recordDetail", rows[0]).text, "GPS · Peak 0.50 G · 99 m")
            compare(one("recordTime", rows[0]).text, "5.00 s")
            verify(sameColour(one("recordTime", rows[0]).color, Theme.okGreen))
            verify(sameColour(one("recordTime", rows[1]).color, Theme.inkPrimary))
        }

        function test_armAndResetCallTheStore() {
            mouseClick(one("armButton"))
            verify(store.drag.dragState.kind !== 0)
            compare(one("armLabel").text, "Re-Arm Timer")
            testAccess.clearHaptics()
            mouseClick(one("resetButton"))
            compare(store.drag.dragState.kind, 0)
            compare(testAccess.haptics(), ["tap"]) // the store's own; the button adds none
        }
    }
}
