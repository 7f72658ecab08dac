// Command sequences against a store that goes away, or a link that ends, at every step.
#include "StoreFixture.h"
#include "link/VciTransport.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

namespace {
// Records every signal the store, its feature objects and their list models send from now on.
class SignalRecorder
{
public:
    void watch(QObject *object)
    {
        const QMetaObject *mo = object->metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal)
                m_spies.emplace_back(QString::fromLatin1(mo->className()) + QStringLiteral("::") +
                                         QString::fromLatin1(m.name()),
                                     std::make_unique<QSignalSpy>(object, m));
        }
        for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            if (p.metaType().flags() & QMetaType::PointerToQObject)
                if (QObject *child = p.read(object).value<QObject *>())
                    watch(child);
        }
    }
    QStringList fired() const
    {
        QStringList out;
        for (const auto &[name, spy] : m_spies)
            if (!spy->isEmpty())
                out << name;
        return out;
    }

private:
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> m_spies;
};
} // namespace

class TestAppStoreSessions : public QObject
{
    Q_OBJECT

    QStringList referenceSetUp; // what a clean connect sends
    static constexpr int scanTimeoutMs = 90000; // a scan waits out the adapter's listening time on every module

    enum class Cut {
        destroyStore,
        dropLink,
        userDisconnect,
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
        SignalRecorder whileDestroyed;
        connect(f.sim.get(), &KLSimAdapter::commandReceived, this, [&](const QString &) {
            if (++seen != k)
                return;
            if (cut == Cut::destroyStore) {
                whileDestroyed.watch(f.store.get());
                f.store.reset();
            } else if (cut == Cut::dropLink) {
                f.sim->dropClients();
            } else if (cut == Cut::userDisconnect) {
                f.store->disconnectAdapter();
            } else {
                replacing = f.store->transport().connectWifi(QStringLiteral("127.0.0.1"), f.sim->port());
            }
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
        if (f.store && !task) {
            // The ECU has the patch: only the set-up's read emptied by the cut could say "no patch".
            QTest::qVerify(f.map().plexmapPatchDetected() != std::optional<bool>(false), "no patch", "", __FILE__,
                           __LINE__);
        }
        if (cut == Cut::replaceLink && !task) {
            // A set-up whose link ended unannounced leaves nothing linked and nothing connecting;
            // one that got to its result before is done with it.
            const auto setUpEnded = [&] {
                return !f.connection().isConnecting() && !f.store->pausePollingForExclusiveCmd();
            };
            QTest::qVerify(kltest::waitUntil(setUpEnded, kltest::operationTimeoutMs), "set-up ended", "", __FILE__,
                           __LINE__);
            QTest::qVerify(!f.toasts.isEmpty() || !f.connection().isConnected(), "!isConnected", "", __FILE__, __LINE__);
        }
        QTest::qCompare(int(f.sim->commands().size()), k, "sent", "k", __FILE__, __LINE__);
        // A store announces nothing while it is destroyed, whatever wakes up inside it.
        QTest::qVerify(whileDestroyed.fired().isEmpty(), "no signal", qPrintable(whileDestroyed.fired().join(u' ')),
                       __FILE__, __LINE__);

        if (cut == Cut::dropLink || cut == Cut::userDisconnect) {
            // The disconnect is the last word: nothing of the cut operation reports after it.
            QTest::qVerify(kltest::waitUntil([&] { return !f.connection().isConnected(); }, kltest::operationTimeoutMs),
                           "disconnected", "", __FILE__, __LINE__);
            const QString disconnected = QStringLiteral("Adapter Disconnected | ") +
                                         (cut == Cut::dropLink ? QStringLiteral("Wi-Fi adapter disconnected")
                                                               : QStringLiteral("Disconnected by user"));
            QTest::qVerify(kltest::waitUntil([&] { return f.toasts.contains(disconnected); }, kltest::operationTimeoutMs),
                           "toast", "", __FILE__, __LINE__);
            QTest::qCompare(f.toasts.last(), disconnected, "last toast", "disconnect", __FILE__, __LINE__);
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

    void userDisconnectAfterEachCommand_data() { operations_data(); }
    void userDisconnectAfterEachCommand() { cutAtEveryStep(Cut::userDisconnect); }

    // A sequence waits while another one owns the adapter (a scan, a map read: here the test
    // holds it); the set-up of a fresh link too. Whatever ends the store or the link meanwhile,
    // the waiting sequence ends without a word when its turn comes: nothing of it reaches the
    // adapter, a newer link gets exactly its own set-up, and the connection fields are left as
    // the newest link has them.
    void waitingForTheAdapter_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("cut");
        QTest::addColumn<QString>("lastToast"); // empty: none after the cut
        const QString dropped = QStringLiteral("Adapter Disconnected | Wi-Fi adapter disconnected");
        const std::pair<const char *, QString> cuts[] = {
            {"store destroyed", QString()},
            {"link dropped", dropped},
            // The adapter is handed on inside the drop, before the store has heard of it.
            {"link dropped, turn at once", dropped},
            {"user disconnect", QStringLiteral("Adapter Disconnected | Disconnected by user")},
            {"reconnected", QStringLiteral("ECU Online · 0x7E0/0x7E8 | ELM327 v1.5 · 12.6V")},
            // Ended unannounced: dropped silently by a newer connect of the transport.
            {"link replaced", QString()},
        };
        for (const char *op : {"connect", "read map", "select map 3", "select map 5", "hand back", "zero-rpm probe"})
            for (const auto &[cut, toast] : cuts)
                QTest::addRow("%s, %s", op, cut) << QString::fromLatin1(op) << QString::fromLatin1(cut) << toast;
    }
    void waitingForTheAdapter()
    {
        QFETCH(QString, operation);
        QFETCH(QString, cut);
        QFETCH(QString, lastToast);
        KLStoreFixture f;
        QVERIFY(f.start());
        f.ecu().rpm = 0; // the immobilizer lock may be armed
        const bool setUp = operation == QLatin1String("connect");
        if (!setUp) {
            QVERIFY(f.connectAndSetUp());
            f.haptics->fired.clear();
        }
        f.connection().setWifiHost(QStringLiteral("127.0.0.1"));
        f.connection().setWifiPort(QString::number(f.sim->port()));
        std::optional<KLAdapterLease::Guard> owner = kltest::run(f.store->adapterLease().acquire());
        QVERIFY(owner);
        std::optional<QCoro::Task<>> task = start(f, operation);
        // Linked: the set-up now waits for its turn.
        if (setUp)
            QVERIFY(kltest::waitUntil([&] { return f.store->transport().isConnected(); }, kltest::operationTimeoutMs));
        const int tapped = int(f.haptics->fired.size()); // the operation's answer to the tap itself

        SignalRecorder whileDestroyed;
        if (cut == QLatin1String("store destroyed")) {
            whileDestroyed.watch(f.store.get());
            f.store.reset();
        } else if (cut == QLatin1String("link dropped") || cut == QLatin1String("reconnected")) {
            f.sim->dropClients();
            QVERIFY(kltest::waitUntil([&] { return !f.connection().isConnected() && !f.connection().isConnecting(); },
                                      kltest::operationTimeoutMs));
            if (cut == QLatin1String("reconnected")) {
                f.store->connectWifi();
                QVERIFY(kltest::waitUntil([&] { return f.store->transport().isConnected(); },
                                          kltest::operationTimeoutMs));
            }
        } else if (cut == QLatin1String("link dropped, turn at once")) {
            connect(&f.store->transport(), &KLVciTransport::disconnected, this, [&] { owner.reset(); });
            f.sim->dropClients();
            QVERIFY(kltest::waitUntil([&] { return !owner; }, kltest::operationTimeoutMs));
        } else if (cut == QLatin1String("user disconnect")) {
            f.store->disconnectAdapter();
        } else {
            QVERIFY(kltest::run(f.store->transport().connectWifi(QStringLiteral("127.0.0.1"), f.sim->port()))->ok());
        }
        owner.reset();
        if (!f.store) {
            QVERIFY(!task || kltest::finish(std::move(*task)));
            kltest::spin(50); // anything still queued gets its chance to go wrong
            QVERIFY2(whileDestroyed.fired().isEmpty(), qPrintable(whileDestroyed.fired().join(u' ')));
            return;
        }

        const bool reconnected = cut == QLatin1String("reconnected");
        QVERIFY(!task || kltest::finish(std::move(*task)));
        QVERIFY(kltest::waitUntil(
            [&] { return !f.connection().isConnecting() && !f.store->pausePollingForExclusiveCmd(); },
            kltest::setUpTimeoutMs));
        QVERIFY(kltest::waitUntil([&] { return (f.toasts.isEmpty() ? QString() : f.toasts.last()) == lastToast; },
                                  kltest::setUpTimeoutMs));
        kltest::spin(300); // a sequence that went on would have sent its first commands by now
        // A newer link hears one initialisation, its own; the ended one hears nothing more.
        QCOMPARE(f.sim->commands(), reconnected ? referenceSetUp : QStringList());
        QCOMPARE(f.toasts.isEmpty() ? QString() : f.toasts.last(), lastToast);
        QCOMPARE(f.toasts.size(), lastToast.isEmpty() ? 0 : reconnected ? 2 : 1);
        // Only the cut's own haptics: the disconnect's tap, the new link's connect and success.
        QList<KLHapticKind> cutHaptics;
        if (cut == QLatin1String("user disconnect"))
            cutHaptics = {KLHapticKind::tap};
        if (reconnected)
            cutHaptics = {KLHapticKind::detent, KLHapticKind::success};
        QCOMPARE(f.haptics->fired.mid(tapped), cutHaptics);
        // The store heard of every end but the unannounced one: its fields stay until the next link.
        if (setUp || cut != QLatin1String("link replaced"))
            QCOMPARE(f.connection().isConnected(), reconnected);
        QVERIFY(!f.map().requestedMapSlot());
        QVERIFY(!f.map().isSwitchingMap());
        if (!reconnected) {
            // The next connect finds everything as it should be.
            f.sim->clearLog();
            f.toasts.clear();
            f.store->dismissToast();
            QVERIFY(f.connectAndSetUp(false));
            QCOMPARE(f.sim->commands(), referenceSetUp);
        }
    }

    // An operation started while the set-up still asks the ECU (its software version answers
    // late) waits for it: the set-up's requests go out together and whole, and the later
    // operation's verdict is the toast that stays.
    void operationsStartedDuringTheSetUpWaitForIt_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("verdict"); // the title of the toast after the set-up's, or none
        // The operation's first commands, right after the set-up's (the scan's are its own tests').
        QTest::addColumn<QStringList>("next");
        QTest::newRow("fault scan") << "fault scan" << "1 Fault(s) Found" << QStringList{};
        QTest::newRow("Read") << "read map" << "Active Map Verified" << QStringList{"22FD01"};
        // The Verify button and the Map screen's probe when the link comes up.
        QTest::newRow("zero-rpm probe") << "zero-rpm probe" << "" << QStringList{"010C", "010D"};
        QTest::newRow("Dadu") << "Dadu" << "" << QStringList{"010C", "010D", "010B"};
    }
    void operationsStartedDuringTheSetUpWaitForIt()
    {
        QFETCH(QString, operation);
        QFETCH(QString, verdict);
        QFETCH(QStringList, next);
        KLStoreFixture f;
        QVERIFY(f.start());
        klSimBuildDefaultCar(*f.sim);
        for (const KLVagModuleSpec &m : KLVagModuleSpec::coreModules())
            if (m.dest != 0x03)
                f.store->toggleModuleSelection(m.dest);
        KLSimReply late;
        late.delayMs = 300;
        f.sim->script(QStringLiteral("22F189"), late);

        std::optional<QCoro::Task<>> task;
        bool started = false;
        connect(f.sim.get(), &KLSimAdapter::commandReceived, this, [&](const QString &cmd) {
            if (cmd != QLatin1String("22F189") || started)
                return;
            started = true;
            if (operation == QLatin1String("fault scan"))
                task = f.store->readFaultCodes();
            else if (operation == QLatin1String("read map"))
                task = f.store->readActiveMap(false);
            else if (operation == QLatin1String("zero-rpm probe"))
                task = f.store->probeZeroRpmForImmoSafety();
            else
                f.store->startLivePolling();
        });
        f.connection().setWifiHost(QStringLiteral("127.0.0.1"));
        f.connection().setWifiPort(QString::number(f.sim->port()));
        f.store->connectWifi();
        QVERIFY(kltest::waitUntil([&] { return !f.toasts.isEmpty(); }, kltest::setUpTimeoutMs));
        QVERIFY(started);
        if (task) {
            QVERIFY(kltest::finish(std::move(*task), scanTimeoutMs));
            QVERIFY(kltest::waitUntil([&] { return !f.store->pausePollingForExclusiveCmd(); }, kltest::operationTimeoutMs));
        } else {
            // The loop waited on its own clock: its first round follows the set-up.
            QVERIFY(f.nextRound());
            QCOMPARE(f.pollRoundsSince(referenceSetUp.size()).size(), 1);
        }

        QCOMPARE(f.sim->commands().mid(0, referenceSetUp.size()), referenceSetUp);
        QCOMPARE(f.sim->commands().mid(referenceSetUp.size(), next.size()), next);
        QCOMPARE(f.connection().ecuSwVersion(), QStringLiteral("9971"));
        QCOMPARE(f.connection().vehicleVin(), QStringLiteral("WVWZZZ1KZ8W000001"));
        QStringList titles;
        for (const QString &toast : f.toasts)
            titles << toast.section(QStringLiteral(" | "), 0, 0);
        QStringList expected{QStringLiteral("ECU Online · 0x7E0/0x7E8")};
        if (!verdict.isEmpty())
            expected << verdict;
        QCOMPARE(titles, expected);
        QVERIFY(!f.map().isSwitchingMap());
        // The raw debug log holds the scan's traffic only, not the set-up's it waited behind.
        for (const KLConsoleEntry &e : f.store->faults()->faultDebugLog())
            QVERIFY2(e.text != QLatin1String("22FD01"), qPrintable(e.text));
    }

    // Link on a live link ends it at the tap, so an operation tapped before the new link is set up
    // is refused as with no link: the new adapter hears its initialisation first, and only that.
    void operationsTappedRightAfterLinkOnALiveLink_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("refusal"); // empty: it ends without a word
        const QString offline = QStringLiteral("Adapter Offline | Connect vLinker MC+ or ELM327 first");
        QTest::newRow("Read") << "read map" << "Not Connected | Connect vLinker MC+ or ELM327 first";
        QTest::newRow("MAP 3") << "select map 3" << "Adapter Offline | Connect vLinker MC+ / ELM327 in Connect tab";
        QTest::newRow("zero-rpm probe") << "zero-rpm probe" << "";
        QTest::newRow("fault scan") << "fault scan" << offline;
        QTest::newRow("clear") << "clear faults" << offline;
        QTest::newRow("Dadu") << "Dadu" << "Adapter Offline | Connect your Vgate vLinker MC+ or ELM327 first";
    }
    void operationsTappedRightAfterLinkOnALiveLink()
    {
        QFETCH(QString, operation);
        QFETCH(QString, refusal);
        KLStoreFixture f;
        QVERIFY(f.start());
        f.ecu().rpm = 0; // as for the reference set-up
        QVERIFY(f.connectAndSetUp());

        f.store->connectWifi();
        std::optional<QCoro::Task<>> task;
        if (operation == QLatin1String("fault scan"))
            task = f.store->readFaultCodes();
        else if (operation == QLatin1String("clear faults"))
            task = f.store->clearAllModulesFaults();
        else if (operation == QLatin1String("Dadu"))
            f.store->startLivePolling();
        else
            task = start(f, operation);
        QVERIFY(!task || kltest::finish(std::move(*task)));
        QVERIFY(kltest::waitUntil([&] { return f.toastTitle().startsWith(QLatin1String("ECU Online")); },
                                  kltest::setUpTimeoutMs));
        kltest::spin(300); // an operation that went on would have sent its first commands by now

        QCOMPARE(f.sim->commands(), referenceSetUp);
        QStringList toasts{QStringLiteral("Adapter Disconnected | Disconnected by user"),
                           QStringLiteral("ECU Online · 0x7E0/0x7E8 | ELM327 v1.5 · 12.6V")};
        if (!refusal.isEmpty())
            toasts.prepend(refusal);
        QCOMPARE(f.toasts, toasts);
        QVERIFY(f.connection().isConnected());
        QVERIFY(!f.live().isLivePolling());
    }

    // A scan that the store's end wakes in an exchange, or in its clean-up, finishes without a
    // word: the store announces nothing while it is destroyed.
    void storeDestroyedDuringAScanAnnouncesNothing_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("at its first command") << "first";
        QTest::newRow("on raw CAN") << "raw";
        QTest::newRow("in its clean-up") << "clean-up";
    }
    void storeDestroyedDuringAScanAnnouncesNothing()
    {
        QFETCH(QString, when);
        KLStoreFixture f;
        QVERIFY(f.start());
        klSimBuildDefaultCar(*f.sim);
        QVERIFY(f.connectAndSetUp());
        for (const KLVagModuleSpec &m : KLVagModuleSpec::coreModules())
            if (m.dest != 0x03)
                f.store->toggleModuleSelection(m.dest);
        bool rawMode = false, verdictShown = false;
        connect(f.store.get(), &KLAppStore::activeToastChanged, this, [&] { verdictShown = true; });
        SignalRecorder whileDestroyed;
        connect(f.sim.get(), &KLSimAdapter::commandReceived, this, [&](const QString &cmd) {
            if (!f.store)
                return;
            const bool now = when == QLatin1String("first") || (when == QLatin1String("raw") && rawMode) ||
                             (when == QLatin1String("clean-up") && verdictShown);
            rawMode = rawMode || cmd == QLatin1String("ATCAF0");
            if (!now)
                return;
            whileDestroyed.watch(f.store.get());
            f.store.reset();
        });
        f.store->startReadFaultCodes();
        QVERIFY(kltest::waitUntil([&] { return !f.store; }, scanTimeoutMs));
        kltest::spin(50); // anything still queued gets its chance to go wrong
        QVERIFY2(whileDestroyed.fired().isEmpty(), qPrintable(whileDestroyed.fired().join(u' ')));
    }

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
