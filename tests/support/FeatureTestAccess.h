#pragma once
#include "store/ConnectionFeature.h"
#include "store/DragFeature.h"
#include "store/DynoFeature.h"
#include "store/LiveFeature.h"
#include "store/MapFeature.h"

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
};
