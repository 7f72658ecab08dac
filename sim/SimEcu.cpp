#include "SimEcu.h"

#include <algorithm>
#include <cmath>

KLSimEcu::KLSimEcu(quint32 requestId, quint32 replyId) : m_requestId(requestId), m_replyId(replyId) {}
KLSimEcu::~KLSimEcu() = default;

void KLSimEcu::setResponse(const QByteArray &request, std::optional<QByteArray> response)
{
    m_scripted.insert(request, std::move(response));
}

void KLSimEcu::clearResponses()
{
    m_scripted.clear();
}

std::optional<QByteArray> KLSimEcu::handle(const QByteArray &request)
{
    if (request.isEmpty())
        return std::nullopt;
    const auto it = m_scripted.constFind(request);
    if (it != m_scripted.constEnd())
        return *it;
    return respond(request);
}

std::optional<QByteArray> KLSimEcu::respond(const QByteArray &request)
{
    // serviceNotSupported
    return negative(quint8(request.at(0)), 0x11);
}

QByteArray KLSimEcu::negative(quint8 service, quint8 nrc)
{
    return QByteArray::fromRawData("\x7F", 1) + char(service) + char(nrc);
}

KLSimEngineEcu::KLSimEngineEcu() : KLSimEcu(0x7E0, 0x7E8) {}

std::optional<QByteArray> KLSimEngineEcu::respond(const QByteArray &request)
{
    const quint8 service = quint8(request.at(0));
    if (service == 0x01 && request.size() >= 2)
        return mode01(quint8(request.at(1)));
    if (service == 0x09 && request.size() >= 2 && quint8(request.at(1)) == 0x02)
        return QByteArray("\x49\x02\x01", 3) + vin;
    return KLSimEcu::respond(request);
}

std::optional<QByteArray> KLSimEngineEcu::mode01(quint8 pid) const
{
    auto answer = [pid](std::initializer_list<int> data) {
        QByteArray out;
        out.append(char(0x41));
        out.append(char(pid));
        for (int b : data)
            out.append(char(quint8(b)));
        return out;
    };
    switch (pid) {
    case 0x00:
        return answer({0xBE, 0x3F, 0xA8, 0x13});
    case 0x05:
        return answer({std::clamp(coolantC + 40, 0, 255)});
    case 0x0C: {
        const int raw = std::clamp(int(std::lround(rpm * 4.0)), 0, 0xFFFF);
        return answer({raw >> 8, raw & 0xFF});
    }
    case 0x0D:
        return answer({std::clamp(int(std::lround(speedKmh)), 0, 255)});
    default:
        return std::nullopt; // unsupported PID: the ECU stays silent
    }
}
