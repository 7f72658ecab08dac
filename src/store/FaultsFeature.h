#pragma once
#include "store/Feature.h"

// store.faults: the fault scan and clear across the modules.
class KLFaultsFeature : public KLFeature
{
    Q_OBJECT
public:
    using KLFeature::KLFeature;

private:
    friend class KLAppStore;
    friend struct KLFeatureTestAccess;
};
