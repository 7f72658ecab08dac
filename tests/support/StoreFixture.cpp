/*
 * Builds a store on fakes and records what the tests check. start() creates the simulator, manual
 * clock, haptics and a temporary preferences directory, then buildStore() wires the environment
 * factories, which hand the fixture raw pointers to fakes the store owns. restartStore() rebuilds
 * only the store, and stop() drops the store before its preferences directory and simulator. The
 * poll helpers read the manual clock's next due callback to tell when the store's loop sleeps,
 * then advance past that sleep.
 */
#include "StoreFixture.h"


bool KLStoreFixture::start()
{
    sim = std::make_unique<KLSimAdapter>();
    // On a failed listen nothing else is built; stop() only resets, so it still runs cleanly
    // afterwards.
    if (!sim->listen())
        return false;
    clock = std::make_shared<KLManualClock>();
    haptics = std::make_shared<KLRecordingHaptics>();
    settingsDir = std::make_unique<QTemporaryDir>();
    buildStore();
    return true;
}

KLAppStoreEnvironment kltest::offlineEnvironment(const QString &settingsFile)
{
    KLAppStoreEnvironment env;
    env.positionSource = [] { return nullptr; };
    env.bleCentral = [] { return std::make_unique<KLFakeBleCentral>(); };
    env.settingsFile = settingsFile;
    return env;
}

void KLStoreFixture::restartStore()
{
    store.reset();
    buildStore();
}

void KLStoreFixture::buildStore()
{
    KLAppStoreEnvironment env;
    // Each build replaces `central`, so it always points at the fake owned by the current store.
    env.bleCentral = [this] {
        auto fake = std::make_unique<KLFakeBleCentral>();
        central = fake.get();
        return fake;
    };
    env.clock = clock;
    env.haptics = haptics;
    env.positionSource = [this]() -> QGeoPositionInfoSource * {
        gps = withGps ? new KLFakePositionSource : nullptr;
        return gps;
    };
    env.locationPermission = [this](bool hasSource) -> std::unique_ptr<KLLocationPermission> {
        if (!hasSource)
            return std::make_unique<KLDesktopLocationPermission>(false);
        auto permission = std::make_unique<KLFakeLocationPermission>(gpsPermissionStatus);
        gpsPermission = permission.get();
        return permission;
    };
    env.settingsFile = settingsFile();
    store = std::make_unique<KLAppStore>(env);
    toasts.clear();
    // The store is the connection's context, so the handler goes with the store; each non-empty
    // toast is kept as "title | detail".
    QObject::connect(store.get(), &KLAppStore::activeToastChanged, store.get(), [this] {
        if (const auto &toast = store->activeToast())
            toasts << toast->title() + QStringLiteral(" | ") + toast->detail();
    });
}

void KLStoreFixture::stop()
{
    store.reset();
    settingsDir.reset();
    central = nullptr;
    gps = nullptr;
    gpsPermission = nullptr;
    sim.reset();
}

QString KLStoreFixture::toastTitle() const
{
    return store->activeToast() ? store->activeToast()->title() : QString();
}

QString KLStoreFixture::toastDetail() const
{
    return store->activeToast() ? store->activeToast()->detail() : QString();
}

KLStoreFixture::Tone KLStoreFixture::toastTone() const
{
    return store->activeToast() ? store->activeToast()->tone() : Tone::info;
}

bool KLStoreFixture::connectAndSetUp(bool clearRecords)
{
    connection().setWifiHost(QStringLiteral("127.0.0.1"));
    connection().setWifiPort(QString::number(sim->port()));
    store->connectWifi();
    // The set-up ends in a toast whose title starts with either phrase, so the wait watches the
    // active toast's title.
    const bool linked = kltest::waitUntil(
        [this] {
            const QString title = toastTitle();
            return title.startsWith(QLatin1String("ECU Online")) || title.startsWith(QLatin1String("Adapter Linked"));
        },
        kltest::setUpTimeoutMs);
    if (linked && clearRecords) {
        haptics->fired.clear();
        sim->clearLog();
        toasts.clear();
    }
    return linked;
}

bool KLStoreFixture::loopAsleep() const
{
    const auto due = clock->nextDueInMs();
    // Nothing pending means not asleep; a callback due within pollPauseMs counts as the loop's own
    // sleep.
    return due && *due <= KLAppStore::pollPauseMs;
}

bool KLStoreFixture::passSleep(qint64 ms)
{
    if (!kltest::waitUntil([this] { return loopAsleep(); }, kltest::operationTimeoutMs))
        return false;
    // The advance is at least the distance to the next callback, so the sleep always ends:
    // passSleep(0) with one due in 80 ms advances 80 ms.
    clock->advance(std::max(ms, *clock->nextDueInMs()));
    return true;
}

QList<QStringList> KLStoreFixture::pollRoundsSince(qsizetype from) const
{
    QList<QStringList> out;
    // E.g. ["ATZ", "010C", "010D", "010C"] gives [["010C", "010D"], ["010C"]]; commands before the
    // first rpm request are dropped.
    const QStringList commands = sim->commands().mid(from);
    for (const QString &cmd : commands) {
        if (cmd == QLatin1String("010C"))
            out.append(QStringList());
        if (!out.isEmpty())
            out.last() << cmd;
    }
    return out;
}

bool KLStoreFixture::nextRound()
{
    // The second wait runs only if the first sleep passed, and it returns once the new round has
    // gone back to sleep.
    return passSleep(100) && kltest::waitUntil([this] { return loopAsleep(); }, kltest::operationTimeoutMs);
}

void KLStoreFixture::playDriveFrom(double offsetSec)
{
    const QDateTime start = clock->now();
    const std::shared_ptr<KLManualClock> onClock = clock;
    // Drive time is offsetSec plus manual-clock seconds since this call: offset 5 after a 1500 ms
    // advance gives 6.5. The closure shares ownership of the clock.
    ecu().followDrive([onClock, start, offsetSec] { return offsetSec + double(start.msecsTo(onClock->now())) / 1000.0; });
}
