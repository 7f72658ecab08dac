import QtQuick
import QtTest
import Kylith.Ui

// The Map screen against its state tables (header, slot rows, the lock card, Verify) and the
// immobilizer sheet's two steps.
Item {
    id: root
    width: 430
    height: 900

    TestCase {
        id: testCase
        name: "Map"
        when: windowShown
        width: 430
        height: 900

        property AppStore store: null
        property MapView view: null

        Component {
            id: mapView
            MapView { width: 430; height: 900 }
        }
        Component {
            id: sheetComponent
            ImmoTwoStepConfirmSheet { width: 430; height: 450 }
        }

        function initTestCase() { Ui.animationsEnabled = false }
        function init() {
            store = testAccess.freshStore()
            view = createTemporaryObject(mapView, root, { store: store })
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
        function tap(item) {
            var f = view.flickable
            var p = item.mapToItem(f.contentItem, 0, 0)
            f.contentY = Math.max(0, Math.min(p.y - 40, f.contentHeight - f.height))
            waitForRendering(view)
            mouseClick(item)
        }

        function test_header_data() {
            return [
                { tag: "before any query", slot: 0, flag: false, figure: "STANDBY", colour: Theme.inkPrimary, sub: "" },
                { tag: "MAP 2", slot: 2, flag: false, figure: "MAP 2", colour: Theme.inkPrimary, sub: "notEmpty" },
                { tag: "MAP 3", slot: 3, flag: false, figure: "MAP 3", colour: Theme.redline, sub: "V4 + Ghost Cam + Flames" },
                { tag: "IMMO flag over MAP 2", slot: 2, flag: true, figure: "LOCKED", colour: Theme.inkPrimary, sub: "NO-START" },
                { tag: "IMMO with MAP 5", slot: 5, flag: false, figure: "LOCKED", colour: Theme.redline, sub: "NO-START" },
            ]
        }
        function test_header(data) {
            testAccess.setAppliedMapSlot(data.slot)
            testAccess.setImmoLockedFlag(data.flag)
            testAccess.setColdEngineCapped(true)
            compare(one("headerFigure").text, data.figure)
            verify(sameColour(one("headerFigure").color, data.colour))
            var sub = one("headerSubtitle")
            if (data.sub === "notEmpty")
                verify(sub.visible && sub.text.length > 0)
            else if (data.sub === "")
                verify(!sub.visible)
            else
                compare(sub.text, data.sub)
            var immo = data.figure === "LOCKED"
            compare(one("headerCaption").text, immo ? "SECURITY IMMOBILIZER" : "ACTIVE CALIBRATION")
            compare(one("headerBadge").visible, immo)
            if (immo)
                compare(one("headerBadge").text, store.map.immoLockedBadgeText)
            compare(one("coldLine").visible, !immo)
            compare(one("statusIcon").symbol, immo ? "lock.shield.fill" : "info.circle")
        }

        function test_statusIconAndNotice_data() {
            return [
                { tag: "absent", patch: null, symbol: "info.circle", colour: Theme.inkMedium, notice: true },
                { tag: "true", patch: true, symbol: "checkmark.seal.fill", colour: Theme.okGreen, notice: false },
                { tag: "false", patch: false, symbol: "info.circle", colour: Theme.warnAmber, notice: true },
            ]
        }
        function test_statusIconAndNotice(data) {
            testAccess.setPatchDetected(data.patch)
            compare(one("statusIcon").symbol, data.symbol)
            verify(sameColour(one("statusIcon").color, data.colour))
            compare(one("patchNotice").visible, data.notice)
            if (data.notice) {
                // It says what is missing and what to do, and its frame holds both lines.
                var notice = one("patchNotice"), title = one("patchNoticeTitle"), detail = one("patchNoticeDetail")
                compare(title.text, "Plexmap Patch Not Detected")
                verify(detail.text.indexOf("Read") >= 0)
                waitForRendering(view)
                verify(detail.mapToItem(notice, 0, detail.height).y <= notice.height - 14)
            }
            // Information only: nothing is enabled or disabled by it.
            verify(one("readButton").enabled && one("slotRow1").enabled && one("stalkCard").enabled)
        }

        function test_eepromBadge() {
            testAccess.setEepromPersisted(true)
            verify(one("headerBadge").visible)
            compare(one("headerBadge").text, "DFlash EEPROM Persisted")
            verify(sameColour(one("headerBadge").tint, Theme.okGreen))
            testAccess.setImmoLockedFlag(true)
            compare(one("headerBadge").text, store.map.immoLockedBadgeText)
            compare(one("lockLowerTag").text, "EEPROM")
        }

        // Row tags and colours: applied (hot or not), sending, nothing.
        function test_rows_data() {
            return [
                { tag: "MAP 3 applied", applied: 3, requested: 0, switching: false,
                  tags: ["", "", "APPLIED", ""], tagColour: Theme.redline },
                { tag: "MAP 2 applied", applied: 2, requested: 0, switching: false,
                  tags: ["", "APPLIED", "", ""], tagColour: Theme.okGreen },
                { tag: "sending MAP 4 over MAP 1", applied: 1, requested: 4, switching: true,
                  tags: ["APPLIED", "", "", "SENDING"], tagColour: Theme.okGreen },
                { tag: "requested but idle", applied: 1, requested: 4, switching: false,
                  tags: ["APPLIED", "", "", ""], tagColour: Theme.okGreen },
                { tag: "IMMO with MAP 5: no row", applied: 5, requested: 0, switching: false,
                  tags: ["", "", "", ""], tagColour: Theme.okGreen },
            ]
        }
        function test_rows(data) {
            testAccess.setAppliedMapSlot(data.applied)
            testAccess.setRequestedMapSlot(data.requested)
            testAccess.setSwitchingMap(data.switching)
            for (var s = 1; s <= 4; ++s) {
                var row = one("slotRow" + s)
                var tagText = one("slotTag", row)
                compare(tagText.visible ? tagText.text : "", data.tags[s - 1], "row " + s)
                compare(row.enabled, !data.switching)
                var hot = s >= 3
                var active = data.applied === s
                if (active)
                    verify(sameColour(tagText.color, data.tagColour))
                if (data.tags[s - 1] === "SENDING")
                    verify(sameColour(tagText.color, Theme.warnAmber))
                var bg = one("rowBackground", row)
                verify(sameColour(bg.color, active ? "black" : Theme.surface))
                compare(bg.border.width, active ? 1.4 : 1)
                verify(sameColour(bg.border.color, !active ? Theme.hairline : hot ? Theme.redline : Theme.inkPrimary))
                verify(sameColour(one("tile", row).color, active ? (hot ? Theme.redline : Theme.inkPrimary) : Theme.surfaceRaised))
                verify(sameColour(one("tileText", row).color, active ? (hot ? Theme.inkPrimary : Theme.canvas)
                                                                     : (hot ? Theme.redline : Theme.inkPrimary)))
            }
            compare(one("readButton").enabled, !data.switching)
            compare(one("readSpinner").visible, data.switching)
            compare(one("stalkCard").enabled, !data.switching)
        }

        // The lock card's three states and the Verify button.
        function test_lockCard_data() {
            return [
                { tag: "dimmed offline", connected: false, zero: false, flag: false,
                  upper: "DISABLED", lower: "0 RPM REQ", opacity: 0.52, enabled: false, verify: false },
                { tag: "dimmed, engine running", connected: true, zero: false, flag: false,
                  upper: "DISABLED", lower: "0 RPM REQ", opacity: 0.52, enabled: false, verify: true },
                { tag: "armable", connected: true, zero: true, flag: false,
                  upper: "FD 02 05", lower: "2-STEP", opacity: 1, enabled: true, verify: false },
                { tag: "IMMO", connected: true, zero: false, flag: true,
                  upper: "LOCKED", lower: "NO-START", opacity: 1, enabled: true, verify: false },
                { tag: "IMMO offline stays tappable", connected: false, zero: false, flag: true,
                  upper: "LOCKED", lower: "NO-START", opacity: 1, enabled: true, verify: false },
            ]
        }
        function test_lockCard(data) {
            testAccess.setConnected(data.connected)
            testAccess.setRpm(812.9)
            testAccess.setImmoLockedFlag(data.flag)
            testAccess.setRpmConfirmedZero(data.zero)
            var card = one("lockCard")
            compare(one("lockUpperTag").text, data.upper)
            compare(one("lockLowerTag").text, data.lower)
            compare(card.opacity, data.opacity)
            compare(card.enabled, data.enabled)
            compare(one("verifyButton").visible, data.verify)
            if (data.verify)
                compare(one("verifyText").text, "Verify 0 RPM / 0 km/h Dadu (812 RPM · 0 km/h)")
            var border = one("lockBackground").border
            verify(sameColour(border.color, data.flag ? Theme.redline : data.zero ? Ui.withOpacity(Theme.warnAmber, 0.7)
                                                                               : Theme.hairlineLight))
            compare(border.width, data.flag ? 1.6 : 1)
        }

        function test_verifyTapsAndProbes() {
            testAccess.setConnected(true)
            testAccess.setRpm(900)
            testAccess.clearHaptics()
            tap(one("verifyButton"))
            compare(testAccess.haptics(), ["tap"])
            testAccess.setSwitchingMap(true)
            verify(one("verifyButton").enabled) // never disabled
        }

        // The MAP 5 path: warning, sheet with Step 1 unticked; the box gates Step 2; every way out
        // unticks it; Step 2 starts the store's arming once.
        function test_immoSheetPath() {
            testAccess.setRpmConfirmedZero(true)
            view.immoStep1Confirmed = true // a stale tick from before is cleared on opening
            tap(one("lockCard"))
            compare(testAccess.haptics(), ["warning"])
            verify(view.showImmoConfirmSheet)
            tryVerify(function() { return view.immoSheet.opened })
            compare(view.immoStep1Confirmed, false)
            var arm = one("armButton", view.immoSheet.contentItem)
            compare(arm.enabled, false)
            compare(arm.opacity, 0.38)
            mouseClick(arm)
            compare(store.activeToast, null)
            mouseClick(one("step1Box", view.immoSheet.contentItem))
            compare(view.immoStep1Confirmed, true)
            compare(arm.opacity, 1)
            compare(testAccess.haptics(), ["warning", "detent"])
            // Cancel: closed, no store call, unticked.
            mouseClick(one("cancelButton", view.immoSheet.contentItem))
            tryVerify(function() { return !view.immoSheet.visible })
            compare(view.showImmoConfirmSheet, false)
            compare(view.immoStep1Confirmed, false)
            compare(store.activeToast, null)
            // A swipe (any close) unticks as well.
            view.lockCardTapped()
            tryVerify(function() { return view.immoSheet.opened })
            mouseClick(one("step1Box", view.immoSheet.contentItem))
            view.immoSheet.close()
            tryVerify(function() { return !view.immoSheet.visible })
            compare(view.immoStep1Confirmed, false)
            compare(view.showImmoConfirmSheet, false)
            // Step 2: closes, unticks, and the store's arming runs (offline here: its warning).
            view.lockCardTapped()
            tryVerify(function() { return view.immoSheet.opened })
            mouseClick(one("step1Box", view.immoSheet.contentItem))
            mouseClick(arm)
            compare(view.showImmoConfirmSheet, false)
            compare(view.immoStep1Confirmed, false)
            verify(store.activeToast !== null)
            tryVerify(function() { return !view.immoSheet.visible })
        }

        // Closing unticks at once: Step 2 is off while the sheet is still sliding away.
        function test_closingSheetUnticksAtOnce() {
            Ui.animationsEnabled = true
            try {
                testAccess.setRpmConfirmedZero(true)
                view.lockCardTapped()
                tryVerify(function() { return view.immoSheet.opened })
                mouseClick(one("step1Box", view.immoSheet.contentItem))
                compare(view.immoStep1Confirmed, true)
                mouseClick(one("cancelButton", view.immoSheet.contentItem))
                verify(view.immoSheet.visible)
                compare(view.immoStep1Confirmed, false)
                compare(one("armButton", view.immoSheet.contentItem).enabled, false)
                tryVerify(function() { return !view.immoSheet.visible })
            } finally {
                Ui.animationsEnabled = false
            }
        }

        // A card drawn armable whose confirmation has lapsed: the tap does nothing.
        function test_lapsedConfirmationDoesNothing() {
            testAccess.setRpmConfirmedZero(true)
            waitForRendering(view)
            // The haptics are the process's: an earlier case's store may still end an operation
            // while this one renders.
            testAccess.clearHaptics()
            testAccess.setRpmConfirmedZero(false)
            view.lockCardTapped()
            compare(testAccess.haptics(), [])
            compare(view.showImmoConfirmSheet, false)
        }

        function test_stalkCard() {
            testAccess.setControlSource(0)
            verify(sameColour(one("stalkIcon").color, Theme.okGreen))
            verify(sameColour(one("stalkBackground").border.color, Ui.withOpacity(Theme.okGreen, 0.75)))
            compare(one("controlSourceLabel").text, store.map.controlSourceLabel)
            testAccess.setControlSource(1)
            verify(sameColour(one("stalkIcon").color, Theme.inkPrimary))
        }

        // The sheet alone: its texts follow the values it is given, the box asks to flip.
        function test_sheetValues() {
            var sheet = createTemporaryObject(sheetComponent, root, { rpm: 812.9, speedKmh: 0.4 })
            compare(one("daduValues", sheet).text, "812 RPM · 0 km/h")
            compare(one("daduCaption", sheet).text, "LIVE TELEMETRY VERIFIED")
            verify(sameColour(one("daduCaption", sheet).color, Theme.okGreen))
            compare(one("step1Icon", sheet).symbol, "square")
            verify(sameColour(one("step1Icon", sheet).color, Theme.inkMedium))
            verify(sameColour(one("step1Background", sheet).border.color, Theme.hairline))
            sheet.step1Confirmed = true
            compare(one("step1Icon", sheet).symbol, "checkmark.square.fill")
            verify(sameColour(one("step1Icon", sheet).color, Theme.warnAmber))
            verify(sameColour(one("step1Background", sheet).border.color, Theme.warnAmber))
        }
    }
}
