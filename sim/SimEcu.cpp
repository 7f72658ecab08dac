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
    if (service == 0x10 && request.size() >= 2 && quint8(request.at(1)) == 0x03) {
        plexmap.sessionExtended = true;
        return QByteArray::fromHex("5003003201F4");
    }
    if (service == 0x31)
        return routineControl(request);
    if (service == 0x22 && request.size() >= 3)
        return readDataByIdentifier(quint16(quint8(request.at(1)) << 8 | quint8(request.at(2))));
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
    case 0x0B:
        return answer({std::clamp(mapKpa, 0, 255)});
    case 0x33:
        return answer({std::clamp(baroKpa, 0, 255)});
    case 0x63:
        return answer({(referenceTorqueNm >> 8) & 0xFF, referenceTorqueNm & 0xFF});
    default:
        return std::nullopt; // unsupported PID: the ECU stays silent
    }
}

std::optional<QByteArray> KLSimEngineEcu::readDataByIdentifier(quint16 did) const
{
    QByteArray value;
    switch (did) {
    case 0xF187: value = partNumber; break;
    case 0xF189: value = softwareVersion; break;
    case 0xFD01:
        if (!plexmap.installed || plexmap.protocolVersion != 1)
            return negative(0x22, 0x31);
        value.append(char(plexmap.activeMap));
        value.append(char(plexmap.controlSource));
        value.append(char(mapFlags()));
        value.append(char(0x01));
        break;
    case 0xF190:
        if (!answersVinDid)
            return negative(0x22, 0x31);
        value = vin;
        break;
    default:
        return negative(0x22, 0x31); // requestOutOfRange
    }
    QByteArray out;
    out.append(char(0x62));
    out.append(char(did >> 8));
    out.append(char(did & 0xFF));
    return out + value;
}

quint8 KLSimEngineEcu::mapFlags() const
{
    quint8 flags = plexmap.coldEngine ? 0x02 : 0x00;
    if (plexmap.activeMap == 5)
        flags |= 0x10 | (plexmap.eepromLock ? 0x08 : 0x00);
    return flags;
}

std::optional<QByteArray> KLSimEngineEcu::routineControl(const QByteArray &request)
{
    const auto byte = [&](int i) { return i < request.size() ? int(quint8(request.at(i))) : -1; };
    if (byte(1) != 0x01 || byte(2) != 0xFD)
        return negative(0x31, 0x31);
    if (!plexmap.installed)
        return negative(0x31, 0x31);
    if (plexmap.requiresExtendedSession && !plexmap.sessionExtended)
        return negative(0x31, 0x7F);

    const int sub = byte(3);
    if (sub == 0x00) { // hand control back to the cruise stalk
        plexmap.controlSource = 0x00;
        QByteArray out = QByteArray::fromHex("7101FD00");
        out.append(char(plexmap.activeMap));
        out.append(char(plexmap.controlSource));
        return out;
    }
    if (sub == 0x02 && request.size() >= 5) { // the FD02 routine: 00 asks for the status
        const int arg = byte(4);
        if (arg == 0x00) {
            QByteArray out = QByteArray::fromHex("7101FD02");
            out.append(char(plexmap.activeMap));
            out.append(char(plexmap.controlSource));
            out.append(char(mapFlags()));
            return out;
        }
        if (arg < 1 || arg > 5)
            return negative(0x31, 0x31);
        return selectMap(arg, true);
    }
    if (plexmap.protocolVersion != 1 || sub < 1 || sub > 4)
        return negative(0x31, 0x31);
    return selectMap(sub, false);
}

QByteArray KLSimEngineEcu::selectMap(int map, bool fd02Form)
{
    if (map == 5 && rpm > 0) {
        // The patch never arms the immobilizer lock with the engine turning.
        QByteArray out = QByteArray::fromHex("7101FD02");
        out.append(char(plexmap.activeMap));
        out.append(char(mapFlags() | 0x20));
        return out;
    }
    plexmap.activeMap = (map == 3 || map == 4) && plexmap.coldEngine ? 2 : map;
    plexmap.controlSource = 0x01;
    QByteArray out = QByteArray::fromHex("7101FD");
    if (fd02Form) {
        out.append(char(0x02));
        out.append(char(plexmap.activeMap));
        out.append(char(mapFlags()));
    } else {
        out.append(char(map));
        out.append(char(plexmap.activeMap));
        out.append(char(plexmap.controlSource));
    }
    return out;
}
