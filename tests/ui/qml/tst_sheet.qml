import QtQuick
import QtTest
import Kylith.Ui

// The update sheet on its own: its texts, the mandatory rule and what the download button opens.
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
        name: "UpdateSheet"
        when: windowShown
        width: 430
        height: 450

        Component { id: sheetComponent; KLUpdateSheet { width: 430; height: 450 } }
        Component { id: spyComponent; SignalSpy {} }

        property AppStore store: null
        property var opened: []

        function initTestCase() {
            Ui.animationsEnabled = false
        }
        function init() {
            store = testAccess.freshStore()
            opened = []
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
        // The sheet over the store's offer: the release, or null for none.
        function sheetFor(info) {
            testAccess.setAvailableUpdate(info)
            var sheet = createTemporaryObject(sheetComponent, container, { update: store.update })
            sheet.downloadRequested.connect(function(url) { opened.push(url) })
            return sheet
        }

        function test_texts() {
            var sheet = sheetFor(testAccess.release("1.5.0", 150, "https://dl.kylith.example/a.ipa", "Notes", null))
            compare(named(sheet, "title")[0].text, "Update v1.5.0 Available")
            compare(named(sheet, "buildBadge")[0].text, "BUILD 150")
            compare(named(sheet, "downloadText")[0].text, "Download v1.5.0 (.ipa)")
        }

        function test_mandatoryHidesLater_data() {
            return [
                { tag: "absent", mandatory: null, later: true },
                { tag: "false", mandatory: false, later: true },
                { tag: "true", mandatory: true, later: false },
            ]
        }
        function test_mandatoryHidesLater(data) {
            var sheet = sheetFor(testAccess.release("1.5.0", 150, "", "", data.mandatory))
            compare(sheet.laterButton.visible, data.later)
            if (!data.later)
                fuzzyCompare(sheet.downloadButton.width, 430 - 40, 1) // the whole row
            var spy = createTemporaryObject(spyComponent, container, { target: sheet, signalName: "dismissRequested" })
            if (data.later) {
                mouseClick(sheet.laterButton)
                compare(spy.count, 1)
            }
        }

        function test_downloadOpensOnlyHttps_data() {
            return [
                { tag: "empty", url: "", opens: false },
                { tag: "http", url: "http://dl.kylith.example/a.ipa", opens: false },
                { tag: "file", url: "file:///etc/passwd", opens: false },
                { tag: "other handler", url: "itms-services://?action=download-manifest", opens: false },
                { tag: "https", url: "https://dl.kylith.example/kylith-1.5.0.ipa", opens: true },
            ]
        }
        function test_downloadOpensOnlyHttps(data) {
            var sheet = sheetFor(testAccess.release("1.5.0", 150, data.url, "", null))
            mouseClick(sheet.downloadButton)
            compare(opened, data.opens ? [data.url] : [])
        }

        // A changelog taller than the sheet scrolls inside it; both buttons stay in view.
        function test_longChangelogKeepsTheButtons() {
            var log = ""
            for (var i = 0; i < 80; ++i)
                log += "• change number " + i + "\n"
            var sheet = sheetFor(testAccess.release("1.5.0", 150, "https://dl.kylith.example/a.ipa", log, false))
            waitForRendering(sheet)
            var notes = named(sheet, "changelog")[0]
            verify(notes.contentHeight > notes.height)
            var bottom = sheet.downloadButton.mapToItem(sheet, 0, sheet.downloadButton.height).y
            verify(bottom <= sheet.height, bottom)
            verify(sheet.laterButton.mapToItem(sheet, 0, 0).y >= 0)
            mouseClick(sheet.downloadButton)
            compare(opened.length, 1)
        }

        function test_noRecordDrawsNothing() {
            var sheet = sheetFor(null)
            verify(!sheet.children[0].visible)
        }
    }
}
