/*
 * Keeps which diagnostic modules a fault scan takes part in, as destination addresses ordered as
 * in KLVagModuleSpec::coreModules, and keeps console lines while a scan or clear is busy. Every
 * path that changes the selection rebuilds it in coreModules order.
 */
#include "store/FaultsFeature.h"

KLFaultsFeature::KLFaultsFeature(QObject *parent) : KLFeature(parent)
{
    // All core modules start selected, so the selection is not empty from the start.
    for (const KLVagModuleSpec &m : KLVagModuleSpec::coreModules())
        m_selectedModuleDests << m.dest;
}

QList<KLVagModuleSpec> KLFaultsFeature::selectedModules() const
{
    QList<KLVagModuleSpec> out;
    for (const KLVagModuleSpec &m : KLVagModuleSpec::coreModules())
        if (m_selectedModuleDests.contains(m.dest))
            out << m;
    return out;
}

QVariantList KLFaultsFeature::coreModulesList()
{
    QVariantList out;
    for (const KLVagModuleSpec &m : KLVagModuleSpec::coreModules())
        out << QVariant::fromValue(m);
    return out;
}

void KLFaultsFeature::toggleModuleSelection(int dest)
{
    // The change is made on a copy, so the published list changes once, already reordered.
    QList<int> selected = m_selectedModuleDests;
    if (selected.contains(dest)) {
        if (selected.size() == 1)
            return;
        selected.removeAll(dest);
    } else {
        // A destination that byDest does not know is ignored.
        if (!KLVagModuleSpec::byDest(quint8(dest)))
            return;
        selected << dest;
    }
    // The list is rebuilt in coreModules order, whatever order the toggles came in.
    QList<int> ordered;
    for (const KLVagModuleSpec &m : KLVagModuleSpec::coreModules())
        if (selected.contains(m.dest))
            ordered << m.dest;
    setSelectedModuleDests(ordered);
}

void KLFaultsFeature::captureLogLine(const KLConsoleEntry &entry)
{
    // A line updated in place (a count) is updated here too when this work captured it.
    if ((isScanningFaults() || isClearingFaults()) && !m_faultDebugLog.update(entry))
        m_faultDebugLog.append(entry);
}
