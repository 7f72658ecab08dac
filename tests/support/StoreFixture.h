#pragma once
#include "FakeBleCentral.h"
#include "FakeLocation.h"
#include "ManualClock.h"
#include "SimAdapter.h"
#include "store/AppStore.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Named waits for store tests. They bound how long a test waits for an outcome that should come
// much sooner; a slow, loaded machine only makes the test take longer, never fail.
namespace kltest {
inline constexpr int setUpTimeoutMs = 20000; // connect, initialise and the whole set-up
inline constexpr int operationTimeoutMs = 15000; // one store operation against the simulator

// A store environment for tests and tools: the fake BLE central, no position source (the
// machine's own never delivers a fix here), and the preferences in `settingsFile`, never the
// user's.
KLAppStoreEnvironment offlineEnvironment(const QString &settingsFile);
} // namespace kltest

// A store on the simulated adapter (loopback), a manual clock and recorded haptics, with every
// toast kept in order. Build one per test: init() { f.start(); }, cleanup() { f.stop(); }.
class KLStoreFixture
{
public:
    using Tone = KLToastMessage::Tone;

    std::unique_ptr<KLSimAdapter> sim;
    std::shared_ptr<KLManualClock> clock;
    std::shared_ptr<KLRecordingHaptics> haptics;
    std::unique_ptr<KLAppStore> store;
    KLFakeBleCentral *central = nullptr; // owned by the store's transport
    // The GPS the store gets: set these before start(). Without a source the machine has none.
    bool withGps = true;
    KLLocationPermission::Status gpsPermissionStatus = KLLocationPermission::Status::authorizedWhenInUse;
    KLFakePositionSource *gps = nullptr;              // owned by the store's GPS provider
    KLFakeLocationPermission *gpsPermission = nullptr; // likewise
    QStringList toasts;                  // every toast shown, "title | detail"
    std::unique_ptr<QTemporaryDir> settingsDir; // a fresh preferences store per start

    // Starts the simulator on 127.0.0.1 and builds the store; false when the simulator cannot listen.
    bool start();
    void stop();
    // A new store on the same simulator, clock and preferences store, as after an app restart.
    void restartStore();

    QString settingsFile() const { return settingsDir->filePath(QStringLiteral("settings.ini")); }

    KLSimEngineEcu &ecu() { return sim->engine(); }
    KLConnectionFeature &connection() { return *store->connection(); }
    KLMapFeature &map() { return *store->map(); }
    KLLiveFeature &live() { return *store->live(); }
    KLDynoFeature &dyno() { return *store->dyno(); }
    KLDragFeature &drag() { return *store->drag(); }

    QString toastTitle() const;
    QString toastDetail() const;
    Tone toastTone() const;

    // Connects over Wi-Fi to the simulator and waits for the set-up's result toast. With
    // `clearRecords` the haptics, the simulator's command log and the toast list start empty
    // afterwards, so that a test sees only what its own operation did.
    bool connectAndSetUp(bool clearRecords = true);

    // The poll loop on the manual clock. It is asleep when a sleep of its own is due, between
    // rounds or waiting for the adapter (the toast's timer is longer).
    bool loopAsleep() const;
    // Waits until the loop sleeps, then lets `ms` pass (at least its sleep).
    bool passSleep(qint64 ms = 0);
    // Waits until the loop sleeps, lets 100 ms pass, and waits for the round that starts then.
    bool nextRound();
    // The simulator's commands from `from` on, cut into poll rounds at each rpm request.
    QList<QStringList> pollRoundsSince(qsizetype from = 0) const;
    // The simulated engine plays the drive from `offsetSec` into it, on the manual clock.
    void playDriveFrom(double offsetSec);
    // Runs a store operation to its end.
    static bool finish(QCoro::Task<> task) { return kltest::finish(std::move(task), kltest::operationTimeoutMs); }

private:
    void buildStore();
};
