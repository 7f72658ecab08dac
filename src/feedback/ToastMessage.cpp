/*
 * Each toast built here gets a fresh random id, so two toasts with the same texts still compare
 * unequal.
 */
#include "feedback/ToastMessage.h"

KLToastMessage::KLToastMessage(QString title, QString detail, Tone tone)
    : m_id(QUuid::createUuid()), m_title(std::move(title)), m_detail(std::move(detail)), m_tone(tone)
{
}
