// The road of one request, on screen: the real window against the simulated adapter, driven by
// taps and typing the way a user does: connect over Wi-Fi, switch to MAP 3, arm the MAP 5 lock
// through the two-step sheet, and hand back with MAP 1.
#include "FeatureTestAccess.h"
#include "WindowFixture.h"

#include <QTest>

namespace {
QQuickItem *findNamed(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findNamed(child, name))
            return found;
    return nullptr;
}
} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

    KLWindowFixture f;

    // The selected tab's screen.
    QQuickItem *screen() const
    {
        auto *loader = f.window->property("screen").value<QQuickItem *>();
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }
    // A shown item of the window, of its screen or of a sheet over it (the sheets' overlay is
    // a child of the content item), by name.
    QQuickItem *item(const QString &name) const { return findNamed(f.window->contentItem(), name); }
    // Scrolls the screen's page so the item shows, and taps its centre.
    void tap(QQuickItem *target)
    {
        QVERIFY(target);
        if (auto *flick = screen() ? screen()->property("flickable").value<QQuickItem *>() : nullptr) {
            if (flick->isAncestorOf(target)) {
                auto *content = flick->property("contentItem").value<QQuickItem *>();
                const double y = target->mapToItem(content, QPointF(0, 0)).y();
                const double maxY = flick->property("contentHeight").toDouble() - flick->height();
                flick->setProperty("contentY", qBound(0.0, y - 40, qMax(0.0, maxY)));
            }
        }
        QCoreApplication::processEvents();
        const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(f.window, Qt::LeftButton, {}, centre);
    }
    void typeInto(const QString &field, const QString &text)
    {
        QQuickItem *input = item(field);
        tap(input);
        QVERIFY(QMetaObject::invokeMethod(input, "selectAll"));
        QTest::keyClick(f.window, Qt::Key_Delete);
        for (const QChar c : text)
            QTest::keyClick(f.window, c.toLatin1());
    }
    QString toastTitle() const { return f.toastTitle(); }

private slots:
    void init()
    {
        QVERIFY(f.start());
        f.ecu().rpm = 820; // idling until the user stops it for the lock
        QVERIFY(f.openWindow());
    }
    void cleanup() { f.stop(); }

    void connectSwitchArmAndHandBack()
    {
        // Connect: type the simulator's address, tap Link, wait for the ECU.
        typeInto(QStringLiteral("hostField"), QStringLiteral("127.0.0.1"));
        typeInto(QStringLiteral("portField"), QString::number(f.sim->port()));
        QCOMPARE(f.connection().wifiHost(), QStringLiteral("127.0.0.1"));
        tap(item(QStringLiteral("linkButton")));
        QVERIFY(kltest::waitUntil([this] { return toastTitle().startsWith(QLatin1String("ECU Online")); },
                                  kltest::setUpTimeoutMs));
        QCOMPARE(item(QStringLiteral("heroTitle"))->property("text").toString(), f.connection().connectedName());

        // The Map tab: MAP 3.
        tap(item(QStringLiteral("tab1")));
        QVERIFY(kltest::waitUntil([this] { return item(QStringLiteral("slotRow3")) != nullptr; }, kltest::operationTimeoutMs));
        QVERIFY(kltest::waitUntil([this] { return !f.map().isSwitchingMap(); }, kltest::operationTimeoutMs));
        tap(item(QStringLiteral("slotRow3")));
        QVERIFY(kltest::waitUntil([this] { return f.map().appliedMapSlot() == std::optional<int>(3)
                                                  && !f.map().isSwitchingMap(); },
                                  kltest::operationTimeoutMs));
        QCOMPARE(toastTitle(), QStringLiteral("Map Switch Confirmed"));
        QCOMPARE(item(QStringLiteral("headerFigure"))->property("text").toString(), QStringLiteral("MAP 3"));
        QCOMPARE(f.ecu().plexmap.activeMap, 3);

        // MAP 5: the engine is stopped; Verify the standstill, open the sheet from the card, tick, arm.
        QVERIFY(item(QStringLiteral("verifyButton"))); // it ran while we switched: no standstill yet
        QVERIFY(!f.map().canArmImmoLock());
        f.ecu().rpm = 0;
        tap(item(QStringLiteral("verifyButton")));
        QVERIFY(kltest::waitUntil([this] { return f.map().canArmImmoLock(); }, kltest::operationTimeoutMs));
        QVERIFY(kltest::waitUntil([this] { return item(QStringLiteral("verifyButton")) == nullptr; }, 5000));
        tap(item(QStringLiteral("lockCard")));
        QVERIFY(kltest::waitUntil([this] { return screen()->property("showImmoConfirmSheet").toBool(); }, 5000));
        QVERIFY(kltest::waitUntil([this] { return item(QStringLiteral("step1Box")) != nullptr; }, 5000));
        QCOMPARE(item(QStringLiteral("armButton"))->isEnabled(), false);
        tap(item(QStringLiteral("step1Box")));
        QVERIFY(item(QStringLiteral("armButton"))->isEnabled());
        tap(item(QStringLiteral("armButton")));
        QVERIFY(kltest::waitUntil([this] { return f.map().isImmoActive() && !f.map().isSwitchingMap(); },
                                  kltest::operationTimeoutMs));
        QVERIFY(f.map().activeMapBadge().startsWith(QStringLiteral("🔒")));
        QCOMPARE(item(QStringLiteral("mapBadge"))->property("text").toString(), f.map().activeMapBadge());
        QCOMPARE(item(QStringLiteral("headerFigure"))->property("text").toString(), QStringLiteral("LOCKED"));
        QCOMPARE(f.ecu().plexmap.activeMap, 5);

        // Hand back with MAP 1.
        tap(item(QStringLiteral("slotRow1")));
        QVERIFY(kltest::waitUntil([this] { return f.map().appliedMapSlot() == std::optional<int>(1)
                                                  && !f.map().isImmoActive() && !f.map().isSwitchingMap(); },
                                  kltest::operationTimeoutMs));
        QCOMPARE(item(QStringLiteral("headerFigure"))->property("text").toString(), QStringLiteral("MAP 1"));
        QCOMPARE(f.ecu().plexmap.activeMap, 1);
    }

    // The Map screen open while the adapter links up: its probe when the link comes up and a
    // Verify tapped while the set-up still asks the ECU both wait for the set-up, then run.
    void mapScreenChecksFollowTheSetUp()
    {
        QVERIFY(f.openWindow(KLAppStore::Tab::map));
        f.ecu().rpm = 0;
        bool verified = false;
        connect(f.sim.get(), &KLSimAdapter::commandReceived, this, [&](const QString &cmd) {
            if (cmd != QLatin1String("22F189") || verified)
                return;
            verified = true;
            if (QQuickItem *verify = item(QStringLiteral("verifyButton")))
                QMetaObject::invokeMethod(verify, "clicked");
        });
        f.connection().setWifiHost(QStringLiteral("127.0.0.1"));
        f.connection().setWifiPort(QString::number(f.sim->port()));
        f.store->connectWifi();
        const auto checksDone = [this] {
            return f.sim->commands().count(QStringLiteral("010D")) == 3 && !f.store->pausePollingForExclusiveCmd();
        };
        QVERIFY(kltest::waitUntil(checksDone, kltest::setUpTimeoutMs));
        QVERIFY(verified);
        QCOMPARE(f.haptics->fired.count(KLHapticKind::tap), 1); // Verify's own
        // The set-up's own check ends it; the screen's two follow it, one after the other.
        const QStringList commands = f.sim->commands();
        const qsizetype read = commands.lastIndexOf(QStringLiteral("22FD01"));
        QVERIFY(read >= 0);
        QCOMPARE(commands.mid(read + 1), (QStringList{"010C", "010D", "010C", "010D", "010C", "010D"}));
        QCOMPARE(f.toasts.size(), 1);
        QVERIFY(f.toasts.first().startsWith(QStringLiteral("ECU Online")));
        QVERIFY(kltest::waitUntil([this] { return f.map().canArmImmoLock(); }, kltest::operationTimeoutMs));
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
