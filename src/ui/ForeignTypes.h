#pragma once
// The C++ types the screens see, registered in Kylith.Ui so that the store, theme and link
// libraries stay free of QtQml. qmllint reads these registrations (with the metatypes of the
// libraries) and so knows every property a screen touches.
#include "feedback/ToastMessage.h"
#include "link/ConsoleEntry.h"
#include "link/DiscoveredDevice.h"
#include "link/FaultCode.h"
#include "link/VagModules.h"
#include "store/AppStore.h"
#include "theme/InstrumentTachometer.h"
#include "theme/Theme.h"
#include "theme/ThemeObject.h"

#include <QtQml/qqml.h>

// The store is made once by the application and handed to the window.
struct KLAppStoreForeign {
    Q_GADGET
    QML_FOREIGN(KLAppStore)
    QML_NAMED_ELEMENT(AppStore)
    QML_UNCREATABLE("The store is created by the application and given to the window.")
    // A value type cannot carry enums in QML, so the toast tones showToast() takes are named
    // here: AppStore.Tone.warn.
    QML_EXTENDED_NAMESPACE(KLToastMessage)
};

// The theme is constants only: the engine makes its one instance on first use.
struct KLThemeObjectForeign {
    Q_GADGET
    QML_FOREIGN(KLThemeObject)
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
};

// The painted rpm gauge, placed by screens like any other item.
struct KLInstrumentTachometerForeign {
    Q_GADGET
    QML_FOREIGN(KLInstrumentTachometer)
    QML_NAMED_ELEMENT(KLInstrumentTachometer)
};

// Records the store publishes, read in QML as value types.
struct KLToastMessageForeign { Q_GADGET QML_FOREIGN(KLToastMessage) QML_VALUE_TYPE(toastMessage) };
struct KLDiscoveredDeviceForeign { Q_GADGET QML_FOREIGN(KLDiscoveredDevice) QML_VALUE_TYPE(discoveredDevice) };
struct KLConsoleEntryForeign { Q_GADGET QML_FOREIGN(KLConsoleEntry) QML_VALUE_TYPE(consoleEntry) };
struct KLDynoParamsForeign { Q_GADGET QML_FOREIGN(KLDynoParams) QML_VALUE_TYPE(dynoParams) };
struct KLDynoPointForeign { Q_GADGET QML_FOREIGN(KLDynoPoint) QML_VALUE_TYPE(dynoPoint) };
struct KLDynoRunForeign { Q_GADGET QML_FOREIGN(KLDynoRun) QML_VALUE_TYPE(dynoRun) };
struct KLDynoStateForeign { Q_GADGET QML_FOREIGN(KLDynoState) QML_VALUE_TYPE(dynoState) };
struct KLDragStateForeign { Q_GADGET QML_FOREIGN(KLDragState) QML_VALUE_TYPE(dragState) };
struct KLDragRecordForeign { Q_GADGET QML_FOREIGN(KLDragRecord) QML_VALUE_TYPE(dragRecord) };
struct KLSpringForeign { Q_GADGET QML_FOREIGN(KLSpring) QML_VALUE_TYPE(spring) };
struct KLAppUpdateInfoForeign { Q_GADGET QML_FOREIGN(KLAppUpdateInfo) QML_VALUE_TYPE(appUpdateInfo) };
struct KLFaultCodeForeign { Q_GADGET QML_FOREIGN(KLFaultCode) QML_VALUE_TYPE(faultCode) };
struct KLVagModuleSpecForeign { Q_GADGET QML_FOREIGN(KLVagModuleSpec) QML_VALUE_TYPE(vagModuleSpec) };
struct KLModuleScanResultForeign { Q_GADGET QML_FOREIGN(KLModuleScanResult) QML_VALUE_TYPE(moduleScanResult) };


// Objects the store hands out through its properties. They have QML names so that screens can
// type what they hold (`readonly property KLLiveFeature live: store.live`) and qmllint checks
// every property read from them; only the store makes them. Add each new feature object here.
struct KLRecordListModelBaseForeign { Q_GADGET QML_FOREIGN(KLRecordListModelBase) QML_NAMED_ELEMENT(KLRecordList) QML_UNCREATABLE("Made by the store.") };
struct KLConnectionFeatureForeign { Q_GADGET QML_FOREIGN(KLConnectionFeature) QML_NAMED_ELEMENT(KLConnectionFeature) QML_UNCREATABLE("Made by the store.") };
struct KLMapFeatureForeign { Q_GADGET QML_FOREIGN(KLMapFeature) QML_NAMED_ELEMENT(KLMapFeature) QML_UNCREATABLE("Made by the store.") };
struct KLLiveFeatureForeign { Q_GADGET QML_FOREIGN(KLLiveFeature) QML_NAMED_ELEMENT(KLLiveFeature) QML_UNCREATABLE("Made by the store.") };
struct KLDragFeatureForeign { Q_GADGET QML_FOREIGN(KLDragFeature) QML_NAMED_ELEMENT(KLDragFeature) QML_UNCREATABLE("Made by the store.") };
struct KLDynoFeatureForeign { Q_GADGET QML_FOREIGN(KLDynoFeature) QML_NAMED_ELEMENT(KLDynoFeature) QML_UNCREATABLE("Made by the store.") };
struct KLFaultsFeatureForeign { Q_GADGET QML_FOREIGN(KLFaultsFeature) QML_NAMED_ELEMENT(KLFaultsFeature) QML_UNCREATABLE("Made by the store.") };
struct KLUpdateFeatureForeign { Q_GADGET QML_FOREIGN(KLUpdateFeature) QML_NAMED_ELEMENT(KLUpdateFeature) QML_UNCREATABLE("Made by the store.") };
