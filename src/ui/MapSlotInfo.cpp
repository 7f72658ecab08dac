/*
 * Keeps the raw slot number a screen sets and the slot resolved from it. setSlot resolves the
 * number once and signals, and each text getter reads that cached slot, returning an empty string
 * while it holds none.
 */
#include "ui/MapSlotInfo.h"

void KLMapSlotInfo::setSlot(int slot)
{
    if (slot == m_slot)
        return;
    m_slot = slot;
    // Resolved here once, so the getters never look the number up again and one slotChanged covers
    // every property.
    m_mapSlot = KLMapSlots::fromRawValue(slot);
    emit slotChanged();
}

QString KLMapSlotInfo::code() const { return m_mapSlot ? KLMapSlots::code(*m_mapSlot) : QString(); }
QString KLMapSlotInfo::shortCode() const { return m_mapSlot ? KLMapSlots::shortCode(*m_mapSlot) : QString(); }
QString KLMapSlotInfo::title() const { return m_mapSlot ? KLMapSlots::title(*m_mapSlot) : QString(); }
QString KLMapSlotInfo::specLine() const { return m_mapSlot ? KLMapSlots::specLine(*m_mapSlot) : QString(); }
QString KLMapSlotInfo::stalkRpmTag() const { return m_mapSlot ? KLMapSlots::stalkRpmTag(*m_mapSlot) : QString(); }
QString KLMapSlotInfo::udsDisplayFrame() const { return m_mapSlot ? KLMapSlots::udsDisplayFrame(*m_mapSlot) : QString(); }
