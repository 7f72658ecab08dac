#pragma once
#include "store/Feature.h"

// store.dyno: the road dyno: its profile, the pull being recorded and the saved runs.
class KLDynoFeature : public KLFeature
{
    Q_OBJECT
public:
    using KLFeature::KLFeature;

private:
    friend class KLAppStore;
    friend struct KLFeatureTestAccess;
};
