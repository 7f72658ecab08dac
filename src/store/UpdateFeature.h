#pragma once
#include "store/Feature.h"

// store.update: the update check and the offer it found.
class KLUpdateFeature : public KLFeature
{
    Q_OBJECT
public:
    using KLFeature::KLFeature;

private:
    friend class KLAppStore;
    friend struct KLFeatureTestAccess;
};
