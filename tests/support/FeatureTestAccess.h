#pragma once
#include "store/ConnectionFeature.h"
#include "store/DragFeature.h"
#include "store/DynoFeature.h"
#include "store/LiveFeature.h"
#include "store/MapFeature.h"
#include "store/UpdateFeature.h"

// Only the store writes its feature objects. Tests that need a state no operation of today can
// reach (a running poll loop, a GPS speed) write it through here.
struct KLFeatureTestAccess {
    static void setIsConnected(KLConnectionFeature &f, bool v) { f.setIsConnected(v); }
    static void setIsLivePolling(KLLiveFeature &f, bool v) { f.setIsLivePolling(v); }
    static void setPollHz(KLLiveFeature &f, double v) { f.setPollHz(v); }
    static void setRpm(KLLiveFeature &f, double v) { f.setRpm(v); }
    static void setLastValidRpmTime(KLLiveFeature &f, const QDateTime &v) { f.setLastValidRpmTime(v); }
    static void setSpeedKmh(KLLiveFeature &f, double v) { f.setSpeedKmh(v); }
    static void setCoolantC(KLLiveFeature &f, double v) { f.setCoolantC(v); }
    static void setBatteryVolts(KLLiveFeature &f, double v) { f.setBatteryVolts(v); }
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
    static void setUpdateTimeoutMs(KLUpdateFeature &f, int ms) { f.m_timeoutMs = ms; }
    static void setAvailableUpdate(KLUpdateFeature &f, const std::optional<KLAppUpdateInfo> &v) { f.setAvailableUpdate(v); }
    // The Dadu screen's states.
    static void setIatC(KLLiveFeature &f, double v) { f.setIatC(v); }
    static void setMafGramsPerSec(KLLiveFeature &f, double v) { f.setMafGramsPerSec(v); }
    static void setPedalPct(KLLiveFeature &f, double v) { f.setPedalPct(v); }
    static void setPedalRawPct(KLLiveFeature &f, double v) { f.setPedalRawPct(v); }
    static void setUsesPid49Pedal(KLLiveFeature &f, bool v) { f.setUsesPid49Pedal(v); }
    static void setLivePowerCv(KLLiveFeature &f, double v) { f.setLivePowerCv(v); }
    static void setLivePowerSource(KLLiveFeature &f, const QString &v) { f.setLivePowerSource(v); }
    static void setColdEngineCapped(KLMapFeature &f, bool v) { f.setColdEngineCapped(v); }
    static void setRpmConfirmedZero(KLMapFeature &f, bool v) { f.setRpmConfirmedZero(v); }
    // Holds the map's busy flag (isSwitchingMap) while the returned hold lives.
    static KLBusyCounter::Hold holdMapOperation(KLMapFeature &f) { return f.operations().hold(); }
};
