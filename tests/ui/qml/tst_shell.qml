import QtQuick
import QtTest
import Kylith.Ui

// The window: top bar, dock, toast overlay and the update sheet it hosts.
TestCase {
    id: testCase
    name: "Shell"
    when: windowShown

    property AppStore store: null
    property ContentView shell: null

    Component {
        id: shellComponent
        ContentView {}
    }

    function initTestCase() { Ui.animationsEnabled = false }
    function init() {
        store = testAccess.freshStore()
        shell = shellComponent.createObject(null, { store: store })
        verify(shell)
        waitForRendering(shell.contentItem)
    }
    function cleanup() {
        shell.destroy()
        shell = null
    }

    // Colours as drawn: 8 bits a channel.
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
    function one(name) { return named(shell.contentItem, name)[0] }

    function test_linkText_data() {
        return [
            { tag: "offline", connected: false, volts: 12.7, text: "OFFLINE" },
            { tag: "no voltage", connected: true, volts: 0.0, text: "LINK" },
            { tag: "exactly 1 V", connected: true, volts: 1.0, text: "LINK" },
            { tag: "just above", connected: true, volts: 1.04, text: "1.0V" },
            { tag: "rounded", connected: true, volts: 12.66, text: "12.7V" },
        ]
    }
    function test_linkText(data) {
        testAccess.setConnected(data.connected)
        testAccess.setBatteryVolts(data.volts)
        compare(one("linkText").text, data.text)
        verify(sameColour(one("linkText").color, data.connected ? Theme.okGreen : Theme.inkLow))
        verify(sameColour(one("linkDot").color, data.connected ? Theme.okGreen : Theme.redline))
    }

    function test_badgeColour_data() {
        return [0, 1, 2, 3, 4, 5].map(function(slot) { return { tag: "slot " + slot, slot: slot } })
    }
    function test_badgeColour(data) {
        testAccess.setAppliedMapSlot(data.slot)
        verify(sameColour(one("mapBadge").color, data.slot >= 3 ? Theme.redline : Theme.inkHigh))
        compare(one("mapBadge").text, store.map.activeMapBadge)
    }

    // The immobilizer badge stays on one line, shrinking rather than wrapping.
    function test_longBadgeStaysOnOneLine() {
        testAccess.setAppliedMapSlot(5)
        compare(store.map.activeMapBadge, "🔒 MAP 5 · IMMO")
        compare(one("mapBadge").lineCount, 1)
        verify(one("mapBadge").width >= 74)
    }

    function test_dockTaps() {
        mouseClick(one("tab0"))
        compare(store.selectedTab, AppStore.Tab.connect)
        compare(testAccess.haptics(), [])
        mouseClick(one("tab3"))
        compare(store.selectedTab, AppStore.Tab.dyno)
        compare(testAccess.haptics(), ["tap"])
        compare(shell.screen.item.objectName, "dynoView")
        var dyno = shell.screen.item
        mouseClick(one("tab3"))
        compare(testAccess.haptics(), ["tap"])
        verify(shell.screen.item === dyno) // the same tab keeps its screen
        // Leaving a tab discards its screen: coming back builds a new one.
        mouseClick(one("tab4"))
        mouseClick(one("tab3"))
        verify(shell.screen.item !== dyno)
        compare(testAccess.haptics(), ["tap", "tap", "tap"])
    }

    function test_indicatorColour_data() {
        return [0, 1, 2, 3, 4, 5].map(function(tab) { return { tag: "tab " + tab, tab: tab } })
    }
    function test_indicatorColour(data) {
        store.selectedTab = data.tab
        var indicators = named(shell.contentItem, "indicator")
        compare(indicators.length, 6)
        var red = data.tab === AppStore.Tab.map || data.tab === AppStore.Tab.drag
        for (var i = 0; i < 6; ++i) {
            var expected = i !== data.tab ? "transparent" : red ? Theme.redline : Theme.inkPrimary
            verify(sameColour(indicators[i].color, expected), "cell " + i)
            compare(indicators[i].height, 2) // keeps its place when not drawn
        }
        var titles = named(shell.contentItem, "tabTitle")
        compare(titles[data.tab].font.weight, Font.DemiBold)
        compare(titles[(data.tab + 1) % 6].font.weight, Font.Medium)
    }

    function test_toastInPlaceAndClose() {
        verify(!shell.toastPill.visible)
        store.showToast("Map Switch Confirmed", "MAP 3", AppStore.Tone.ok)
        var pill = shell.toastPill
        verify(pill.visible)
        compare(pill.titleText.text, "Map Switch Confirmed")
        store.showToast("Adapter Disconnected", "Link lost", AppStore.Tone.warn)
        verify(shell.toastPill === pill) // the same pill, new content
        compare(pill.titleText.text, "Adapter Disconnected")
        verify(sameColour(pill.tint, Theme.warnAmber))
        mouseClick(pill.closeButton)
        compare(store.activeToast, null)
        verify(!shell.toastPill.visible)
        compare(testAccess.haptics(), []) // closing fires nothing of its own
    }

    function test_updateSheetFollowsTheFlag() {
        testAccess.setAvailableUpdate(testAccess.release("1.5.0", 150, "https://dl.kylith.example/a.ipa", "Notes", null))
        store.update.showUpdateSheet = true
        tryVerify(function() { return shell.updateSheet.opened })
        fuzzyCompare(shell.updateSheet.height, shell.height / 2, 1)
        var sheet = named(shell.updateSheet.contentItem, "buildBadge")[0]
        compare(sheet.text, "BUILD 150")
        mouseClick(shell.updateSheet.contentItem.children[0].laterButton)
        tryVerify(function() { return !shell.updateSheet.visible })
        compare(store.update.showUpdateSheet, false)
    }
}
