#pragma once
#include <QMetaType>
#include <QString>
#include <QUuid>

// One transient notice raised by the store and shown as a pill.
class KLToastMessage
{
    Q_GADGET
    Q_PROPERTY(QString id READ idText CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString detail READ detail CONSTANT)
    Q_PROPERTY(Tone tone READ tone CONSTANT)
public:
    enum class Tone { ok, warn, redline, info };
    Q_ENUM(Tone)

    KLToastMessage() = default; // an empty slot for QVariant; the store always builds real ones
    KLToastMessage(QString title, QString detail, Tone tone);

    QUuid id() const { return m_id; }
    QString idText() const { return m_id.toString(QUuid::WithoutBraces).toUpper(); }
    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    Tone tone() const { return m_tone; }

    // Equal only when the id and all three values match: a new toast with the same texts differs.
    bool operator==(const KLToastMessage &other) const
    {
        return m_id == other.m_id && m_title == other.m_title && m_detail == other.m_detail &&
               m_tone == other.m_tone;
    }

private:
    QUuid m_id;
    QString m_title;
    QString m_detail;
    Tone m_tone = Tone::info;
};
Q_DECLARE_METATYPE(KLToastMessage)
