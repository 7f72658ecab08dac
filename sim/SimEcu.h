#pragma once
#include <QByteArray>
#include <QHash>
#include <optional>

// A control unit on the simulated CAN bus: takes a request payload, answers with a payload
// (or stays silent). Scripted answers win over the unit's own behaviour.
class KLSimEcu
{
public:
    KLSimEcu(quint32 requestId, quint32 replyId);
    virtual ~KLSimEcu();

    quint32 requestId() const { return m_requestId; }
    quint32 replyId() const { return m_replyId; }

    // A fixed answer for one request; std::nullopt makes the unit silent for it.
    void setResponse(const QByteArray &request, std::optional<QByteArray> response);
    void clearResponses();

    std::optional<QByteArray> handle(const QByteArray &request);

protected:
    virtual std::optional<QByteArray> respond(const QByteArray &request);
    static QByteArray negative(quint8 service, quint8 nrc);

private:
    quint32 m_requestId;
    quint32 m_replyId;
    QHash<QByteArray, std::optional<QByteArray>> m_scripted;
};

// The engine ECU on 7E0 / 7E8 with the OBD-II services a generic client asks first.
class KLSimEngineEcu : public KLSimEcu
{
public:
    KLSimEngineEcu();

    double rpm = 820.0;
    double speedKmh = 0.0;
    int coolantC = 86;
    QByteArray vin = "WVWZZZ1KZ8W000001";

protected:
    std::optional<QByteArray> respond(const QByteArray &request) override;
    std::optional<QByteArray> mode01(quint8 pid) const;
};
