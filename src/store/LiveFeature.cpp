#include "store/LiveFeature.h"

#include "link/CFormat.h"
#include "store/Conversions.h"
#include "store/DynoRecords.h"

namespace C = KLConversions;

KLLiveFeature::KLLiveFeature(QObject *parent) : KLFeature(parent)
{
    connect(this, &KLLiveFeature::mapKpaChanged, this, &KLLiveFeature::boostBarChanged);
    connect(this, &KLLiveFeature::baroKpaChanged, this, &KLLiveFeature::boostBarChanged);
}

double KLLiveFeature::boostBar() const
{
    return C::boostBar(m_mapKpa, m_baroKpa);
}

double KLLiveFeature::railBar() const
{
    return C::railBar(m_railKpa);
}

QString KLLiveFeature::boostFormatString() const
{
    return C::boostFormatString(m_boostUnit);
}

double KLLiveFeature::displayPower(double cv) const
{
    return C::displayPower(cv, m_powerUnit);
}

double KLLiveFeature::displayTorque(double nm) const
{
    return C::displayTorque(nm, m_torqueUnit);
}

double KLLiveFeature::displayBoost(double bar) const
{
    return C::displayBoost(bar, m_boostUnit);
}

QString KLLiveFeature::boostText(double bar) const
{
    return klFormat(m_boostUnit == QLatin1String("psi") ? "%.1f" : "%.2f", displayBoost(bar));
}

void KLLiveFeature::setDisplayUnits(const KLDynoParams &profile)
{
    if (m_powerUnit == profile.powerUnit && m_torqueUnit == profile.torqueUnit && m_boostUnit == profile.boostUnit)
        return;
    m_powerUnit = profile.powerUnit;
    m_torqueUnit = profile.torqueUnit;
    m_boostUnit = profile.boostUnit;
    emit displayUnitsChanged();
}
