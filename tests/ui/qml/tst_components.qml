import QtQuick
import QtTest
import Kylith.Ui

// The shared components: the pill toast, the section header, the triptych and the data plate.
Item {
    id: root
    width: 430
    height: 700

    Item {
        id: container
        anchors.fill: parent
    }

    TestCase {
        id: testCase
        name: "Components"
        when: windowShown
        width: 430
        height: 700

        Component { id: pillComponent; KLDynamicPillToast { width: 430 } }
        Component { id: headerComponent; KLSectionHeader { width: 394 } }
        Component { id: triptychComponent; KLTechnicalTriptych { width: 361 } }
        Component { id: plateComponent; KLVehicleDataPlate { width: 394 } }
        Component { id: spyComponent; SignalSpy {} }
        Component { id: buttonComponent; KLPlainButton { width: 430; height: 200 } }

        property AppStore store: null

        function initTestCase() {
            Ui.animationsEnabled = false
        }
        function init() {
            store = testAccess.freshStore()
        }

        // Colours as drawn: 8 bits a channel.
        function sameColour(a, b) {
            var x = Qt.color(a), y = Qt.color(b)
            return Math.abs(x.r - y.r) < 0.003 && Math.abs(x.g - y.g) < 0.003 && Math.abs(x.b - y.b) < 0.003
                   && Math.abs(x.a - y.a) < 0.003
        }

        // Every item under `item` with the object name, in tree order.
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

        function pillFor(title, detail, tone) {
            store.showToast(title, detail, tone)
            return createTemporaryObject(pillComponent, container, { toast: store.activeToast })
        }

        function test_toneShowsItsSymbolAndTint_data() {
            return [
                { tag: "ok", tone: AppStore.Tone.ok, symbol: "checkmark.circle.fill", tint: Theme.okGreen },
                { tag: "warn", tone: AppStore.Tone.warn, symbol: "exclamationmark.triangle.fill", tint: Theme.warnAmber },
                { tag: "redline", tone: AppStore.Tone.redline, symbol: "flame.fill", tint: Theme.redline },
                { tag: "info", tone: AppStore.Tone.info, symbol: "waveform.path.ecg", tint: Theme.hudIce },
            ]
        }
        function test_toneShowsItsSymbolAndTint(data) {
            var pill = pillFor("Map Switch Confirmed", "MAP 3", data.tone)
            var icon = named(pill, "toneIcon")[0].children[0]
            compare(icon.text, Ui.glyph(data.symbol))
            verify(icon.text !== "")
            verify(sameColour(icon.color, data.tint))
            verify(sameColour(named(pill, "toneIcon")[0].color, Ui.withOpacity(data.tint, 0.14)))
            verify(sameColour(pill.card.border.color, Ui.withOpacity(data.tint, 0.45)))
            // The texts and the close glyph keep their colours whatever the tone.
            verify(sameColour(pill.titleText.color, Theme.inkPrimary))
            verify(sameColour(pill.detailText.color, Theme.inkHigh))
            verify(sameColour(pill.closeButton.contentItem.color, Theme.inkMedium))
        }

        function test_lineLimits() {
            var pill = pillFor("A title far longer than one row of the pill can ever hold, so it is cut",
                               "A detail that runs on well past the width of the pill, on and on, over a "
                               + "second line and into a third one that the pill never shows", AppStore.Tone.warn)
            compare(pill.titleText.lineCount, 1)
            verify(pill.titleText.truncated)
            compare(pill.detailText.lineCount, 2)
            verify(pill.detailText.truncated)
            var empty = pillFor("", "", AppStore.Tone.ok)
            compare(empty.titleText.text, "")
            verify(empty.card.height > 0)
        }

        function test_closeAsksOnceAndStays() {
            var pill = pillFor("Offline", "Connect to internet to check for updates", AppStore.Tone.warn)
            var spy = createTemporaryObject(spyComponent, container, { target: pill, signalName: "dismissRequested" })
            mouseClick(pill.closeButton)
            compare(spy.count, 1)
            verify(pill.visible)
        }

        // A tap on the pill's body reaches nothing under it; the text keeps a gap of at least
        // 28 to the close button.
        function test_pillHoldsItsTapsAndGap() {
            var under = createTemporaryObject(buttonComponent, container)
            var spy = createTemporaryObject(spyComponent, container, { target: under, signalName: "clicked" })
            var pill = pillFor("Map Switch Confirmed", "A detail long enough to fill the whole width of the pill's text column",
                               AppStore.Tone.ok)
            mouseClick(pill.card, pill.card.width / 2, pill.card.height / 2)
            compare(spy.count, 0)
            var textRight = pill.detailText.mapToItem(pill.card, pill.detailText.width, 0).x
            var closeLeft = pill.closeButton.mapToItem(pill.card, 0, 0).x
            verify(closeLeft - textRight >= 28, closeLeft - textRight)
        }

        function test_sectionHeader() {
            var absent = createTemporaryObject(headerComponent, container, { title: "Adapter link" })
            compare(named(absent, "title")[0].text, "ADAPTER LINK")
            verify(!named(absent, "trailing")[0].visible)
            var empty = createTemporaryObject(headerComponent, container, { title: "x", trailing: "" })
            verify(named(empty, "trailing")[0].visible)
            var note = createTemporaryObject(headerComponent, container, { title: "x", trailing: "WIFI TCP" })
            compare(named(note, "trailing")[0].text, "WIFI TCP")
        }

        function test_triptychDividersAndInsets_data() {
            return [
                { tag: "one", items: [{ value: "12.7", unit: "V", caption: "supply" }], dividers: 0 },
                { tag: "three", dividers: 2, items: [{ value: "187", unit: "CV", caption: "power" },
                                                     { value: "412", unit: "", caption: "torque" },
                                                     { value: "4150", unit: "rpm", caption: "at" }] },
            ]
        }
        function test_triptychDividersAndInsets(data) {
            var t = createTemporaryObject(triptychComponent, container, { items: data.items })
            var dividers = named(t, "divider").filter(function(d) { return d.visible })
            compare(dividers.length, data.dividers)
            for (var d = 0; d < dividers.length; ++d) {
                compare(dividers[d].width, 1)
                compare(dividers[d].height, 42)
            }
            var cells = named(t, "cell")
            compare(cells.length, data.items.length)
            for (var i = 0; i < cells.length; ++i) {
                compare(cells[i].inset, i === 0 ? 0 : 12)
                fuzzyCompare(cells[i].width, (361 - data.dividers) / data.items.length, 0.01)
            }
            compare(t.implicitHeight, named(t, "cell")[0].height + 20)
            // Captions upper-cased; an empty unit shows the value alone.
            compare(named(t, "caption")[0].text, data.items[0].caption.toUpperCase())
            var units = named(t, "unit")
            for (var u = 0; u < units.length; ++u)
                compare(units[u].visible, data.items[u].unit !== "")
        }

        function test_triptychLongValueShrinksThenCuts() {
            var t = createTemporaryObject(triptychComponent, container, {
                items: [{ value: "12345678901234567890", unit: "km/h", caption: "x" }, { value: "1", unit: "", caption: "y" }] })
            var value = named(t, "value")[0]
            verify(value.truncated)
            fuzzyCompare(value.fontInfo.pointSize, Theme.fontPoints(23 * 0.7), 0.6)
            var accent = createTemporaryObject(triptychComponent, container, {
                items: [{ value: "1", unit: "", caption: "", accent: Theme.redline }, { value: "2", unit: "", caption: "" }] })
            verify(sameColour(named(accent, "value")[0].color, Theme.redline))
            verify(sameColour(named(accent, "value")[1].color, Theme.inkPrimary))
        }

        function test_dataPlate() {
            var none = createTemporaryObject(plateComponent, container, { rows: [] })
            compare(named(none, "plateRow").length, 0)
            verify(none.implicitHeight > 28)
            var plate = createTemporaryObject(plateComponent, container, {
                rows: [["Ecu part", "EDC17CP14"], ["vin", "A VALUE FAR TOO LONG FOR ITS ROW, WHICH FIRST SHRINKS TO THREE QUARTERS AND ONLY THEN IS CUT OFF"]] })
            compare(named(plate, "label")[0].text, "ECU PART")
            compare(named(plate, "value")[0].text, "EDC17CP14")
            var longValue = named(plate, "value")[1]
            tryVerify(function() { return longValue.truncated }) // once the rows are laid out
            fuzzyCompare(longValue.fontInfo.pointSize, Theme.fontPoints(11 * 0.75), 0.6)
            var label = named(plate, "label")[1]
            fuzzyCompare(label.width, label.implicitWidth, 0.5) // the label never gives way
        }
    }
}
