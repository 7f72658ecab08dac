// Command sequences against a store that goes away, or a link that ends, at every step.
#include "StoreFixture.h"
#include "link/VciTransport.h"

#include <QTest>

class TestAppStoreSessions : public QObject
{
    Q_OBJECT

    QStringList referenceSetUp; // what a clean connect sends

    enum class Cut {
        destroyStore,
        dropLink,
        replaceLink, // a new link comes up while the operation still runs
    };

    // Starts one store operation; the connect itself is the operation "connect".
    static std::optional<QCoro::Task<>> start(KLStoreFixture &f, const QString &operation)
    {
        KLAppStore &store = *f.store;
        if (operation == QLatin1String("connect")) {
            store.connectWifi();
            return std::nullopt;
        }
        if (operation == QLatin1String("read map"))
            return store.readActiveMap(false);
        if (operation == QLatin1String("select map 3"))
            return store.selectMap(KLMapSlot::map3);
        if (operation == QLatin1String("select map 5"))
            return store.selectMap(KLMapSlot::map5);
        if (operation == QLatin1String("hand back"))
            return store.releaseToSteeringWheelButtons();
        return store.probeZeroRpmForImmoSafety();
    }

    // The connect has ended once its set-up, or the disconnect that cut it, shows its toast.
    static bool connectEnded(KLStoreFixture &f)
    {
        return !f.connection().isConnecting() && f.store->activeToast().has_value();
    }

    // Runs `operation` and cuts after its k-th command. Returns false when the operation sent
    // fewer than k commands (the table has run past its end).
    bool runCut(const QString &operation, int k, Cut cut)
    {
        KLStoreFixture f;
        if (!f.start())
            return false;
        f.ecu().rpm = 0; // the immobilizer lock may be armed
        if (operation != QLatin1String("connect") && !f.connectAndSetUp())
            return false;
        f.connection().setWifiHost(QStringLiteral("127.0.0.1"));
        f.connection().setWifiPort(QString::number(f.sim->port()));

        int seen = 0;
        std::optional<QCoro::Task<KLConnectResult>> replacing;
        connect(f.sim.get(), &KLSimAdapter::commandReceived, this, [&](const QString &) {
            if (++seen != k)
                return;
            if (cut == Cut::destroyStore)
                f.store.reset();
            else if (cut == Cut::dropLink)
                f.sim->dropClients();
            else
                replacing = f.store->transport().connectWifi(QStringLiteral("127.0.0.1"), f.sim->port());
        });
        std::optional<QCoro::Task<>> task = start(f, operation);
        // The operation ends by itself: a store that is gone, or a link that ended, leaves nothing waiting.
        const bool ended = kltest::waitUntil(
            [&] {
                if (replacing && !replacing->isReady())
                    return false;
                return !f.store || (task ? task->isReady() : connectEnded(f) || replacing);
            },
            kltest::operationTimeoutMs);
        if (seen < k)
            return false;
        QTest::qVerify(ended, "ended", "the operation did not end after the cut", __FILE__, __LINE__);
        kltest::spin(50); // anything still queued gets its chance to go wrong
        if (f.store) {
            QTest::qVerify(!f.map().isSwitchingMap(), "!isSwitchingMap", "", __FILE__, __LINE__);
            QTest::qVerify(!f.store->pausePollingForExclusiveCmd(), "!pausePollingForExclusiveCmd", "", __FILE__, __LINE__);
        }
        QTest::qCompare(int(f.sim->commands().size()), k, "sent", "k", __FILE__, __LINE__);

        if (cut == Cut::dropLink) {
            // The disconnect is the last word: nothing of the cut operation reports after it.
            QTest::qVerify(kltest::waitUntil([&] { return !f.connection().isConnected(); }, kltest::operationTimeoutMs),
                           "disconnected", "", __FILE__, __LINE__);
            QTest::qCompare(f.toasts.last(), QStringLiteral("Adapter Disconnected | Wi-Fi adapter disconnected"),
                            "last toast", "disconnect", __FILE__, __LINE__);
            // Nothing of the cut operation reaches the next link: it sees a clean set-up.
            f.sim->clearLog();
            f.toasts.clear();
            QTest::qVerify(f.connectAndSetUp(false), "reconnect", "", __FILE__, __LINE__);
            QTest::qCompare(f.sim->commands(), referenceSetUp, "next link", "clean set-up", __FILE__, __LINE__);
        }
        f.stop();
        return true;
    }

    void cutAtEveryStep(Cut cut)
    {
        QFETCH(QString, operation);
        int k = 1;
        while (runCut(operation, k, cut) && !QTest::currentTestFailed())
            ++k;
        QVERIFY2(k > 1, "the operation sent nothing");
    }

private slots:
    void initTestCase()
    {
        KLStoreFixture f;
        QVERIFY(f.start());
        f.ecu().rpm = 0;
        QVERIFY(f.connectAndSetUp(false));
        referenceSetUp = f.sim->commands();
    }

    void operations_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char *op : {"connect", "read map", "select map 3", "select map 5", "hand back", "zero-rpm probe"})
            QTest::newRow(op) << QString::fromLatin1(op);
    }

    void storeDestroyedAfterEachCommand_data() { operations_data(); }
    void storeDestroyedAfterEachCommand() { cutAtEveryStep(Cut::destroyStore); }

    void linkDroppedAfterEachCommand_data() { operations_data(); }
    void linkDroppedAfterEachCommand() { cutAtEveryStep(Cut::dropLink); }

    void linkReplacedAfterEachCommand_data() { operations_data(); }
    void linkReplacedAfterEachCommand() { cutAtEveryStep(Cut::replaceLink); }

    // Verify tapped while the immobilizer's live check runs waits until the arm request is out:
    // the check and the request it guards own the adapter together.
    void verifyDuringTheLiveCheckWaitsForTheArm()
    {
        KLStoreFixture f;
        QVERIFY(f.start());
        f.ecu().rpm = 0;
        QVERIFY(f.connectAndSetUp());
        std::optional<QCoro::Task<>> verify;
        connect(f.sim.get(), &KLSimAdapter::commandReceived, this, [&](const QString &cmd) {
            if (cmd == QLatin1String("010C") && !verify)
                verify = f.store->readActiveMap(false);
        });
        QVERIFY(f.finish(f.store->selectMap(KLMapSlot::map5)));
        QVERIFY(verify && f.finish(std::move(*verify)));
        QCOMPARE(f.sim->commands(), (QStringList{"010C", "010D", "3101FD0205", "3101FD0200", "22FD01"}));
        QVERIFY(f.map().isImmoActive());
    }
};

QTEST_GUILESS_MAIN(TestAppStoreSessions)
#include "tst_appstore_sessions.moc"
