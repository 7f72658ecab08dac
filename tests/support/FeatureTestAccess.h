/*
 * Lets tests set feature and store state directly. Most functions forward to a feature's own
 * non-public setter; the update timeout, the fault debug log, the device list and the console log
 * are written as members instead. The hold functions hand back the feature's busy-counter hold,
 * and the flag follows that object's lifetime. KLStoreTestAccess drives the store's per-sample
 * dyno and drag steps and its disconnect handling without a poll loop or transport event. Nothing
 * here checks values: whatever a test passes is what the feature holds.
 */
#pragma once
#include "link/VciTransport.h"
#include "store/AppStore.h"
#include "store/ConnectionFeature.h"
#include "store/DragFeature.h"
#include "store/DynoFeature.h"
#include "store/FaultsFeature.h"
#include "store/LiveFeature.h"
#include "store/MapFeature.h"
#include "store/UpdateFeature.h"

// Only the store writes its feature objects. Tests that need a state no operation of today can
// reach (a running poll loop, a GPS speed) write it through here.
struct KLFeatureTestAccess {
    // Marks the connection as up with no transport behind it.
    static void setIsConnected(KLConnectionFeature &f, bool v) { f.setIsConnected(v); }
    static void setIsLivePolling(KLLiveFeature &f, bool v) { f.setIsLivePolling(v); }
    static void setPollHz(KLLiveFeature &f, double v) { f.setPollHz(v); }
    static void setRpm(KLLiveFeature &f, double v) { f.setRpm(v); }
    // Sets the time of the last valid rpm reading directly, apart from any sample.
    static void setLastValidRpmTime(KLLiveFeature &f, const QDateTime &v) { f.setLastValidRpmTime(v); }
    static void setSpeedKmh(KLLiveFeature &f, double v) { f.setSpeedKmh(v); }
    static void setCoolantC(KLLiveFeature &f, double v) { f.setCoolantC(v); }
    static void setBatteryVolts(KLLiveFeature &f, double v) { f.setBatteryVolts(v); }
    // An empty optional means no slot is applied.
    static void setAppliedMapSlot(KLMapFeature &f, std::optional<int> v) { f.setAppliedMapSlot(v); }
    static void setControlSource(KLMapFeature &f, KLControlSource v) { f.setControlSource(v); }
    static void setImmoLockedFlag(KLMapFeature &f, bool v) { f.setImmoLockedFlag(v); }
    static void setEepromPersisted(KLMapFeature &f, bool v) { f.setEepromPersisted(v); }
    static void setGpsSpeedKmh(KLDragFeature &f, double v) { f.setGpsSpeedKmh(v); }
    static void setMapKpa(KLLiveFeature &f, double v) { f.setMapKpa(v); }
    static void setBaroKpa(KLLiveFeature &f, double v) { f.setBaroKpa(v); }
    static void setRailKpa(KLLiveFeature &f, double v) { f.setRailKpa(v); }
    static void setLiveComputedNm(KLLiveFeature &f, double v) { f.setLiveComputedNm(v); }
    static void setDynoState(KLDynoFeature &f, const KLDynoState &v) { f.setDynoState(v); }
    static void setDragSource(KLDragFeature &f, KLDragSource v) { f.setDragSource(v); }
    static void setDragState(KLDragFeature &f, const KLDragState &v) { f.setDragState(v); }
    // The timeout has no setter here, so the member is written directly, in milliseconds.
    static void setUpdateTimeoutMs(KLUpdateFeature &f, int ms) { f.m_timeoutMs = ms; }
    // An empty optional clears the offered update.
    static void setAvailableUpdate(KLUpdateFeature &f, const std::optional<KLAppUpdateInfo> &v) { f.setAvailableUpdate(v); }
    // The Faults screen's states.
    static void setSelectedModuleDests(KLFaultsFeature &f, const QList<int> &v) { f.setSelectedModuleDests(v); }
    static void setModuleResults(KLFaultsFeature &f, const QList<KLModuleScanResult> &v) { f.setModuleResults(v); }
    static void setFaultCodes(KLFaultsFeature &f, const QList<KLFaultCode> &v) { f.setFaultCodes(v); }
    static void setFaultProgressText(KLFaultsFeature &f, const QString &v) { f.setFaultProgressText(v); }
    static void setLastFaultScanSummary(KLFaultsFeature &f, const QString &v) { f.setLastFaultScanSummary(v); }
    static void setUnreadModules(KLFaultsFeature &f, const QStringList &v) { f.setUnreadModules(v); }
    // Appends straight to the debug-log member, while clearFaultLog goes through the feature's own
    // clear.
    static void appendFaultLog(KLFaultsFeature &f, const KLConsoleEntry &v) { f.m_faultDebugLog.append(v); }
    static void clearFaultLog(KLFaultsFeature &f) { f.clearDebugLog(); }
    // Hold the scan's or the clear's busy flag while the returned hold lives.
    static KLBusyCounter::Hold holdFaultScan(KLFaultsFeature &f) { return f.scanning().hold(); }
    // Scanning and clearing have separate holds, so a test can keep one flag set without the
    // other.
    static KLBusyCounter::Hold holdFaultClear(KLFaultsFeature &f) { return f.clearing().hold(); }
    // The Dadu screen's states.
    static void setIatC(KLLiveFeature &f, double v) { f.setIatC(v); }
    static void setMafGramsPerSec(KLLiveFeature &f, double v) { f.setMafGramsPerSec(v); }
    static void setPedalPct(KLLiveFeature &f, double v) { f.setPedalPct(v); }
    static void setPedalRawPct(KLLiveFeature &f, double v) { f.setPedalRawPct(v); }
    static void setUsesPid49Pedal(KLLiveFeature &f, bool v) { f.setUsesPid49Pedal(v); }
    static void setLivePowerCv(KLLiveFeature &f, double v) { f.setLivePowerCv(v); }
    static void setLivePowerSource(KLLiveFeature &f, const QString &v) { f.setLivePowerSource(v); }
    static void setLastValidSpeedTime(KLLiveFeature &f, const QDateTime &v) { f.setLastValidSpeedTime(v); }
    // Sets the gear ratio and its auto-calibrated flag together as one pair.
    static void setLiveGear(KLLiveFeature &f, double kmhPer1000, bool calibrated)
    {
        f.setLiveGearKmhPer1000Rpm(kmhPer1000);
        f.setLiveGearAutoCalibrated(calibrated);
    }
    // Replaces the whole list at once.
    static void setSavedDynoRuns(KLDynoFeature &f, const QList<KLDynoRun> &v) { f.setSavedDynoRuns(v); }
    static void setDragRecords(KLDragFeature &f, const QList<KLDragRecord> &v) { f.setDragRecords(v); }
    // The Dyno screen's curve and peaks, as a pull or an opened saved run leaves them.
    static void setDynoCurve(KLDynoFeature &f, const QList<KLDynoPoint> &points, double hp, double kw, double nm,
                             double hpRpm, double nmRpm)
    {
        f.setCurrentDynoPoints(points);
        f.setPeakDynoHp(hp);
        f.setPeakDynoKw(kw);
        f.setPeakDynoNm(nm);
        f.setPeakDynoHpRpm(hpRpm);
        f.setPeakDynoNmRpm(nmRpm);
    }
    // An empty optional means there is no run to compare.
    static void setCompareDynoRun(KLDynoFeature &f, const std::optional<KLDynoRun> &v) { f.setCompareDynoRun(v); }
    // The Drag screen's read-outs.
    static void setDragElapsedSec(KLDragFeature &f, double v) { f.setDragElapsedSec(v); }
    static void setDragPeakG(KLDragFeature &f, double v) { f.setDragPeakG(v); }
    static void setDragDistanceM(KLDragFeature &f, double v) { f.setDragDistanceM(v); }
    static void setCurrentDragSpeedKmh(KLDragFeature &f, double v) { f.setCurrentDragSpeedKmh(v); }
    static void setGpsAccuracyM(KLDragFeature &f, double v) { f.setGpsAccuracyM(v); }
    static void setGpsHz(KLDragFeature &f, double v) { f.setGpsHz(v); }
    static void setGpsStatusText(KLDragFeature &f, const QString &v) { f.setGpsStatusText(v); }
    // The screens' states (Connect and Map).
    static void setIsConnecting(KLConnectionFeature &f, bool v) { f.setIsConnecting(v); }
    static void setConnectedName(KLConnectionFeature &f, const QString &v) { f.setConnectedName(v); }
    static void setCanBusVerified(KLConnectionFeature &f, bool v) { f.setCanBusVerified(v); }
    static void setBluetoothStatus(KLConnectionFeature &f, const QString &v) { f.setBluetoothStatus(v); }
    static void setBluetoothReady(KLConnectionFeature &f, bool v) { f.setBluetoothReady(v); }
    static void setIsScanningBle(KLConnectionFeature &f, bool v) { f.setIsScanningBle(v); }
    static void setConnectedKind(KLConnectionFeature &f, KLTransportKind v) { f.setConnectedKind(v); }
    // The device list is replaced through its own replace call rather than a setter.
    static void setDevices(KLConnectionFeature &f, const QList<KLDiscoveredDevice> &v) { f.m_devices.replace(v); }
    // Appends one console entry straight to the log member.
    static void appendConsole(KLConnectionFeature &f, const KLConsoleEntry &v) { f.m_consoleLog.append(v); }
    // What a set-up read from the adapter and the ECU.
    static void setIdentity(KLConnectionFeature &f, const QString &banner, const QString &stn, const QString &part,
                            const QString &software, const QString &vin)
    {
        f.setAdapterBanner(banner);
        f.setStnFirmware(stn);
        f.setEcuPartNumber(part);
        f.setEcuSwVersion(software);
        f.setVehicleVin(vin);
    }
    static void setIsCheckingUpdate(KLUpdateFeature &f, bool v) { f.setIsCheckingUpdate(v); }
    static void setUpdateStatusText(KLUpdateFeature &f, const QString &v) { f.setUpdateStatusText(v); }
    // An empty optional means no slot is requested.
    static void setRequestedMapSlot(KLMapFeature &f, std::optional<int> v) { f.setRequestedMapSlot(v); }
    // Three states: unknown (empty), detected and not detected.
    static void setPlexmapPatchDetected(KLMapFeature &f, std::optional<bool> v) { f.setPlexmapPatchDetected(v); }
    static void setColdEngineCapped(KLMapFeature &f, bool v) { f.setColdEngineCapped(v); }
    static void setRpmConfirmedZero(KLMapFeature &f, bool v) { f.setRpmConfirmedZero(v); }
    static void setMapStatusText(KLMapFeature &f, const QString &v) { f.setMapStatusText(v); }
    static void setMapLastRawFrame(KLMapFeature &f, const QString &v) { f.setMapLastRawFrame(v); }
    // Holds the map's busy flag (isSwitchingMap) while the returned hold lives.
    static KLBusyCounter::Hold holdMapOperation(KLMapFeature &f) { return f.operations().hold(); }
};

// The poll loop's per-sample steps, for tests that feed samples without a loop, and the link's end
// as the transport reports it.
struct KLStoreTestAccess {
    // One call is one sample at time t; the order and spacing of t are left to the test.
    static void dynoSample(KLAppStore &s, const QDateTime &t, double speedKmh, double rpm)
    {
        s.dynoSampleStep(t, speedKmh, rpm);
    }
    // Takes speed only, since the drag step takes no rpm.
    static void dragObdSample(KLAppStore &s, const QDateTime &t, double speedKmh) { s.dragObdSampleStep(t, speedKmh); }
    // The current link's end.
    static void linkDropped(KLAppStore &s, const QString &reason)
    {
        // The generation is read from the transport at call time, so the report refers to the link
        // it holds then.
        s.handleDisconnect(reason, s.m_transport->linkGeneration());
    }
};
