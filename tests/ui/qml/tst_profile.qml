import QtQuick
import QtTest
import Kylith.Ui

// The profile sheet: every edit goes into the store as one assignment (one save); numbers are
// parsed in the sheet's locale and what does not parse to a finite number is refused.
Item {
    id: root
    width: 430
    height: 900

    TestCase {
        id: testCase
        name: "ProfileSheet"
        when: windowShown
        width: 430
        height: 900

        property AppStore store: null
        property DynoParamsSheet sheet: null

        Component {
            id: sheetComponent
            DynoParamsSheet { width: 430; height: 900 }
        }
        SignalSpy {
            id: saved
            signalName: "dynoParamsChanged"
        }

        SignalSpy {
            id: dismissed
            signalName: "dismissRequested"
        }

        function initTestCase() { Ui.animationsEnabled = false }
        function init() {
            store = testAccess.freshStore()
            sheet = createTemporaryObject(sheetComponent, root, { profile: store.dyno })
            verify(sheet)
            saved.target = store.dyno
            saved.clear()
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
        function one(name) { return named(sheet, name)[0] }
        // Types into a field as a user does, then commits with return.
        function typeText(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }
        function typeInto(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            typeText(text)
            keyClick(Qt.Key_Return)
        }

        function test_parse_data() {
            return [
                { tag: "plain", locale: "en_US", field: "massKg", text: "1710", stored: 1710, saves: 1 },
                { tag: "decimal", locale: "en_US", field: "cd", text: "0.31", stored: 0.31, saves: 1 },
                { tag: "zero mass", locale: "en_US", field: "massKg", text: "0", stored: 0, saves: 1 },
                { tag: "German comma", locale: "de_DE", field: "massKg", text: "1,990", stored: 1.99, saves: 1 },
                { tag: "German grouping", locale: "de_DE", field: "massKg", text: "1.710", stored: 1710, saves: 1 },
                { tag: "not a number", locale: "en_US", field: "massKg", text: "heavy", stored: 1990, saves: 0 },
                { tag: "nan", locale: "en_US", field: "massKg", text: "nan", stored: 1990, saves: 0 },
                { tag: "inf", locale: "en_US", field: "crr", text: "inf", stored: 0.013, saves: 0 },
                { tag: "empty", locale: "en_US", field: "cd", text: "", stored: 0.28, saves: 0 },
                { tag: "start above end", locale: "en_US", field: "minRpm", text: "4800", stored: 4800, saves: 1 },
            ]
        }
        function test_parse(data) {
            sheet.numberLocale = Qt.locale(data.locale)
            var field = one(data.field)
            typeInto(field, data.text)
            compare(store.dyno.dynoParams[data.field], data.stored)
            compare(saved.count, data.saves)
            // The field shows the stored value again, in the locale.
            compare(field.text, Ui.localeNumber(data.stored, data.locale))
            if (data.tag === "German comma")
                compare(field.text, "1,99")
        }

        function test_textAndSegments() {
            var name = one("vehicleName")
            name.forceActiveFocus()
            name.selectAll()
            keyClick(Qt.Key_Delete)
            saved.clear()
            typeText("Golf")
            compare(store.dyno.dynoParams.vehicleName, "Golf")
            compare(saved.count, 4) // a save per keystroke
            var petrol = named(one("engineType"), "segment")[1]
            mouseClick(petrol)
            compare(store.dyno.dynoParams.engineType, "petrol")
            verify(petrol.selected)
            mouseClick(named(one("torqueUnit"), "segment")[1])
            compare(store.dyno.dynoParams.torqueUnit, "lb-ft")
            compare(saved.count, 6)
            // An upper-case value from an older profile matches no segment.
            store.dyno.dynoParams.engineType = "DIESEL"
            verify(!named(one("engineType"), "segment")[0].selected)
            verify(!named(one("engineType"), "segment")[1].selected)
        }

        // Reset: all 15 fields, the three without a control too, in one assignment.
        function test_reset() {
            store.dyno.dynoParams.rotationalInertia = 2.5
            store.dyno.dynoParams.massKg = 1500
            store.dyno.dynoParams.airDensity = 1.1
            saved.clear()
            mouseClick(one("resetButton"))
            compare(saved.count, 1)
            compare(store.dyno.dynoParams, Ui.defaultDynoParams())
            compare(one("massKg").text, Ui.localeNumber(1990, sheet.numberLocale.name))
        }

        function test_done() {
            dismissed.target = sheet
            dismissed.clear()
            mouseClick(named(sheet, "confirmButton")[0])
            compare(dismissed.count, 1)
            compare(saved.count, 0)
        }
    }
}
