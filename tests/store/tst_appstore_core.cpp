// The store's core: event intake, console, toasts and the disconnect handler.
#include "FeatureTestAccess.h"
#include "StoreFixture.h"
#include "link/VciTransport.h"
#include "store/TextLimits.h"

#include <QSignalSpy>
#include <QTest>

// Each test runs against the fixture started in init and stopped in cleanup; store and clock are
// raw pointers into that fixture, so they are valid only between those two calls.
class TestAppStoreCore : public QObject
{
    Q_OBJECT

    KLStoreFixture f;
    // Owned by the fixture: after f.store.reset() this pointer must not be touched until the next
    // init reads it again.
    KLAppStore *store = nullptr;
    // A manual clock: time moves only when a test calls advance, so toast hide times and console
    // stamps come out exact.
    KLManualClock *clock = nullptr;

    QString toastTitle() const { return f.toastTitle(); }

private slots:
    // Both pointers are read again after every start, so they follow whatever objects the fixture
    // holds now; if start fails, QVERIFY returns and the test function does not run.
    void init()
    {
        QVERIFY(f.start());
        store = f.store.get();
        clock = f.clock.get();
    }
    void cleanup() { f.stop(); }

    void startsWithInitialValues()
    {
        QCOMPARE(store->selectedTab(), KLAppStore::Tab::connect);
        QCOMPARE(store->connection()->connectedKindText(), QStringLiteral("DISCONNECTED"));
        QCOMPARE(store->live()->mapKpa(), 101.3);
        QCOMPARE(store->live()->refTorqueNm(), 450.0);
        QCOMPARE(store->live()->livePowerSource(), QStringLiteral("STANDBY"));
        QCOMPARE(store->drag()->gpsStatusText(), QStringLiteral("GPS Standby"));
        QVERIFY(!store->activeToast());
        QVERIFY(f.haptics->fired.isEmpty());
    }

    // Rows 0 to 5 are the six tabs, and -1 and 6 lie just outside them; an empty title marks an
    // out-of-range row, and tabs() derives the expected has_value from it.
    void tabs_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("connect") << 0 << "Connect" << "antenna.radiowaves.left.and.right";
        QTest::newRow("map") << 1 << "Map" << "dial.high";
        QTest::newRow("live") << 2 << "Dadu" << "gauge.with.dots.needle.67percent";
        QTest::newRow("dyno") << 3 << "Dyno" << "chart.xyaxis.line";
        QTest::newRow("drag") << 4 << "Drag" << "stopwatch";
        QTest::newRow("faults") << 5 << "Faults" << "exclamationmark.triangle";
        QTest::newRow("below") << -1 << "" << "";
        QTest::newRow("above") << 6 << "" << "";
    }
    void tabs()
    {
        QFETCH(int, raw);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        // For the "above" row, raw 6 must give no tab and an empty title and symbol, not a clamped
        // or wrapped tab.
        QCOMPARE(KLAppStore::tabFromRaw(raw).has_value(), !title.isEmpty());
        QCOMPARE(store->titleOfTab(raw), title);
        QCOMPARE(store->symbolOfTab(raw), symbol);
    }

    // The limit counts UTF-16 units and includes the ellipsis: "ELM327 v1.5" is 11 units, so a
    // limit of 10 keeps 9 characters plus "…".
    void textClip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("clipped");
        QTest::newRow("fits") << "ELM327 v1.5" << 11 << "ELM327 v1.5";
        QTest::newRow("one over") << "ELM327 v1.5" << 10 << "ELM327 v1…";
        // The lock is a surrogate pair of 2 units, so "ab🔒cd" is 6 units; with a limit of 4,
        // keeping the pair would need 2+2+1 = 5 units, so both halves go.
        QTest::newRow("no split pair") << "ab🔒cd" << 4 << "ab…";
        QTest::newRow("pair kept whole") << "ab🔒cd" << 5 << "ab🔒…";
        // One printable line, whatever the adapter sent.
        QTest::newRow("line breaks") << "?\r\r\rACT ALERT" << 256 << "? | ACT ALERT";
        // The spaces on either side of a break are absorbed into the single separator.
        QTest::newRow("CR LF and spaces") << "Unrecognized ECU frame: L \r\n ,W" << 256 << "Unrecognized ECU frame: L | ,W";
        QTest::newRow("leading and trailing breaks") << "\nELM327 v1.5\r" << 256 << "ELM327 v1.5";
        // Tab, ESC and U+0085 each become a single space, while the printable "[0m" that follows
        // ESC stays.
        QTest::newRow("other controls") << QStringLiteral("A\tB\x1b[0m\u0085C") << 256 << "A B [0m C";
        // The raw "ab\rcd" is 5 units and would fit in 6, but the joined "ab | cd" is 7, so the
        // clip is applied to the finished line.
        QTest::newRow("cut after the line is made") << "ab\rcd" << 6 << "ab | …";
    }
    void textClip()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, clipped);
        QCOMPARE(KLTextLimits::clip(text, limit), clipped);
    }

    void consoleKeepsNewest120WithTimeStamps()
    {
        for (int i = 1; i <= 121; ++i)
            emit store->transport().logged(QStringLiteral("SYS"), QStringLiteral("line %1").arg(i));
        QCOMPARE(store->connection()->consoleLog().size(), 0); // each event arrives as its own queued call
        QTRY_COMPARE(store->connection()->consoleLog().size(), 120);
        QCOMPARE(store->connection()->consoleLog().first().text, QStringLiteral("line 2"));
        QCOMPARE(store->connection()->consoleLog().last().text, QStringLiteral("line 121"));
        QCOMPARE(store->connection()->consoleLogModel()->rowCount(), 120);
        const KLConsoleEntry &e = store->connection()->consoleLog().last();
        QCOMPARE(e.direction, QStringLiteral("SYS"));
        // The stamp is built from the clock's local time, so the manual clock makes it exact.
        QCOMPARE(e.time, clock->now().toLocalTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(".4"));
        QVERIFY(store->connection()->consoleLog().first().id != e.id);
    }

    // What the adapter sent that no exchange took: one line per text, its count growing in place;
    // from an unlogged exchange only counted; a line pushed out of the console starts a new count.
    void setAsideLines_data()
    {
        // The first two characters are the marker and a space; e.mid(2) strips them before the
        // text is sent.
        QTest::addColumn<QStringList>("events"); // "L" or "U" (logged or not), then the text
        QTest::addColumn<int>("fillAfter");      // console lines logged after the events (0: none)
        QTest::addColumn<QStringList>("thenEvents");
        QTest::addColumn<QStringList>("lines");  // the set-aside lines at the end
        // The first line for a text names the command that took no answer; once the count passes
        // one, the line shows "×N" in its place.
        QTest::newRow("first from a logged exchange") << QStringList{"L ACT ALERT"} << 0 << QStringList{}
                                                      << QStringList{"Set aside (no answer to 010C): ACT ALERT"};
        QTest::newRow("repeated, counted in place")
            << QStringList{"L ACT ALERT", "U ACT ALERT", "L ACT ALERT"} << 0 << QStringList{}
            << QStringList{"Set aside \u00D73: ACT ALERT"};
        QTest::newRow("unlogged alone adds no line") << QStringList{"U ACT ALERT", "U ACT ALERT"} << 0 << QStringList{}
                                                     << QStringList{};
        // Unlogged events are still counted, so the first logged one starts its line at ×3, not
        // ×1.
        QTest::newRow("counted before its first line")
            << QStringList{"U ACT ALERT", "U ACT ALERT", "L ACT ALERT"} << 0 << QStringList{}
            << QStringList{"Set aside \u00D73: ACT ALERT"};
        QTest::newRow("two texts, two lines") << QStringList{"L ACT ALERT", "L LV RESET", "U ACT ALERT"} << 0
                                              << QStringList{}
                                              << QStringList{"Set aside \u00D72: ACT ALERT", "Set aside (no answer to 010C): LV RESET"};
        // 120 TX lines push the ×2 line out of the console, and the next logged event then starts
        // a fresh line with no count.
        QTest::newRow("a line pushed out starts anew") << QStringList{"L ACT ALERT", "L ACT ALERT"} << 120
                                                       << QStringList{"L ACT ALERT"}
                                                       << QStringList{"Set aside (no answer to 010C): ACT ALERT"};
    }
    void setAsideLines()
    {
        QFETCH(QStringList, events);
        QFETCH(int, fillAfter);
        QFETCH(QStringList, thenEvents);
        // Only the fourth argument varies between events: it is true for "L" events and false for
        // "U" events.
        auto send = [this](const QStringList &list) {
            for (const QString &e : list)
                emit store->transport().setAside(e.mid(2), QStringLiteral("010C"), false, e.startsWith(u'L'));
        };
        send(events);
        for (int i = 0; i < fillAfter; ++i)
            emit store->transport().logged(QStringLiteral("TX"), QStringLiteral("010D"));
        send(thenEvents);
        auto asideLines = [this] {
            QStringList out;
            for (const KLConsoleEntry &e : store->connection()->consoleLog())
                if (e.text.startsWith(QLatin1String("Set aside")))
                    out << e.text;
            return out;
        };
        // Each event arrives as its own queued call, all of them posted by now.
        QCoreApplication::sendPostedEvents();
        QFETCH(QStringList, lines);
        QCOMPARE(asideLines(), lines);
    }

    // Each toast lives 3600 ms from its own show. The first is due at 3600 and the second at
    // 3500+3600 = 7100, so at 7099 "Second" is still up and at 7100 it is gone.
    void newerToastGetsItsFullTime()
    {
        store->showToast(QStringLiteral("First"), QStringLiteral("a"), KLToastMessage::Tone::info);
        clock->advance(3500);
        store->showToast(QStringLiteral("Second"), QStringLiteral("b"), KLToastMessage::Tone::ok);
        clock->advance(100); // the first toast's hide time passes
        QCOMPARE(toastTitle(), QStringLiteral("Second"));
        clock->advance(3499);
        QCOMPARE(toastTitle(), QStringLiteral("Second"));
        clock->advance(1);
        QVERIFY(!store->activeToast());
        // No hide task is left pending, so the first toast's replaced hide does not linger on the
        // clock.
        QCOMPARE(clock->pendingCount(), 0);
        QVERIFY(f.haptics->fired.isEmpty()); // toasts fire no haptics of their own
    }

    // An identical title, detail and tone still makes a new toast: one change signal fires, and
    // the new toast compares unequal to the old one.
    void repeatedToastIsANewToast()
    {
        store->showToast(QStringLiteral("Same"), QStringLiteral("x"), KLToastMessage::Tone::warn);
        const KLToastMessage first = *store->activeToast();
        QSignalSpy spy(store, &KLAppStore::activeToastChanged);
        store->showToast(QStringLiteral("Same"), QStringLiteral("x"), KLToastMessage::Tone::warn);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!(*store->activeToast() == first));
    }

    // Dismissing with nothing shown emits nothing; showing and then dismissing emits two signals,
    // and the dismissed toast's hide time, passed at 4000, emits none.
    void dismiss()
    {
        QSignalSpy spy(store, &KLAppStore::activeToastChanged);
        store->dismissToast(); // nothing shown: nothing happens
        QCOMPARE(spy.count(), 0);
        QVERIFY(!store->activeToast());

        store->showToast(QStringLiteral("T"), QStringLiteral("d"), KLToastMessage::Tone::redline);
        store->dismissToast();
        QVERIFY(!store->activeToast());
        QCOMPARE(spy.count(), 2);
        clock->advance(4000); // the cancelled hide does nothing
        QCOMPARE(spy.count(), 2);
    }

    // Polling state and telemetry are set directly; the simulator then drops its clients, and the
    // disconnect reaches the store asynchronously, hence the QTRY.
    void disconnectWhilePolling()
    {
        using A = KLFeatureTestAccess;
        QVERIFY(f.connectAndSetUp());
        A::setIsLivePolling(f.live(), true);
        A::setPollHz(f.live(), 38);
        A::setRpm(f.live(), 2400);
        A::setLastValidRpmTime(f.live(), clock->now());
        A::setSpeedKmh(f.live(), 88);
        A::setCoolantC(f.live(), 84);

        f.sim->dropClients();
        QTRY_COMPARE(toastTitle(), QStringLiteral("Adapter Disconnected"));
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("Wi-Fi adapter disconnected"));
        QCOMPARE(store->activeToast()->tone(), KLToastMessage::Tone::warn);
        QVERIFY(!store->live()->isLivePolling());
        QCOMPARE(store->live()->pollHz(), 0.0);
        QVERIFY(!store->connection()->isConnected());
        QCOMPARE(store->connection()->connectedKind(), KLTransportKind::none);
        QCOMPARE(store->connection()->connectedName(), QString());
        QVERIFY(!store->connection()->canBusVerified());
        QCOMPARE(store->live()->rpm(), 0.0);
        QVERIFY(!store->live()->lastValidRpmTime().isValid());
        QCOMPARE(store->live()->speedKmh(), 0.0);
        // Battery voltage is not set here, so 12.6 is whatever the fixture started with; only rpm,
        // its timestamp and speed are cleared.
        QCOMPARE(store->live()->batteryVolts(), 12.6); // the rest of the telemetry stays
        QCOMPARE(store->live()->coolantC(), 84.0);
        QVERIFY(f.haptics->fired.isEmpty());
        // The console's last line repeats the toast's detail text.
        QVERIFY(store->connection()->consoleLog().last().text == QStringLiteral("Wi-Fi adapter disconnected"));
    }

    // The store is destroyed while a logged event is still queued and a toast hide is still
    // waiting on the clock; spinning and advancing past the hide time must run neither, and the
    // clock is left with no pending tasks.
    void eventsForAGoneStoreAreDropped()
    {
        store->showToast(QStringLiteral("T"), QString(), KLToastMessage::Tone::info);
        emit store->transport().logged(QStringLiteral("SYS"), QStringLiteral("late"));
        f.store.reset(); // with a queued event and a sleeping toast task
        kltest::spin(20);
        clock->advance(5000);
        QCOMPARE(clock->pendingCount(), 0);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestAppStoreCore)
#include "tst_appstore_core.moc"
