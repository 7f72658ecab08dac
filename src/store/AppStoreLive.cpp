// The live engine data: display conversions follow the vehicle profile's units.
#include "store/AppStore.h"

void KLAppStore::wireLiveValues()
{
    m_live.setDisplayUnits(m_dyno.dynoParams());
    connect(&m_dyno, &KLDynoFeature::dynoParamsChanged, this, [this] { m_live.setDisplayUnits(m_dyno.dynoParams()); });
}
