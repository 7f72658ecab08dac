/*
 * Simulates ECUs that answer diagnostic requests given as raw payload bytes. The base ECU first
 * looks for an exact scripted reply, then falls back to a virtual respond: it stays silent for
 * services below 0x10 and answers any other service with 7F, service, 11. The engine ECU overrides
 * respond. When a drive clock is set it first reloads its live values from the drive profile, then
 * dispatches by service to OBD modes 01, 02, 03, 04, 07, 09 and 0A, and to UDS session control,
 * read-by-identifier and routine control. Modes 01, 02 and 09 build their support bitmasks from
 * which PIDs yield data. The plexmap state is shared by session control, DID FD01 and the routine
 * handlers.
 */
#include "SimEcu.h"

#include "DriveProfile.h"

#include <algorithm>
#include <cmath>
#include <functional>

KLSimEcu::KLSimEcu(quint32 requestId, quint32 replyId) : m_requestId(requestId), m_replyId(replyId) {}
KLSimEcu::~KLSimEcu() = default;

// Inserting the same request again replaces its reply; a nullopt reply scripts silence, because
// handle returns it unchanged.
void KLSimEcu::setResponse(const QByteArray &request, std::optional<QByteArray> response)
{
    m_scripted.insert(request, std::move(response));
}

void KLSimEcu::clearResponses()
{
    m_scripted.clear();
}

// The empty check comes first, so respond's request.at(0) is never read out of range; scripted
// replies need a byte-exact match and win over computed answers.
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
    const auto service = quint8(request.at(0));
    // A CAN ECU does not answer an OBD-II request it does not support: the adapter reports NO DATA.
    if (service < 0x10)
        return std::nullopt;
    // Example: a UDS request 19 02 FF reaches here and gives 7F 19 11.
    return negative(service, 0x11); // serviceNotSupported
}

QByteArray KLSimEcu::negative(quint8 service, quint8 nrc)
{
    // The result is always three bytes: 7F, the service, the NRC.
    return QByteArray::fromRawData("\x7F", 1) + char(service) + char(nrc);
}

KLSimEngineEcu::KLSimEngineEcu() : KLSimEcu(0x7E0, 0x7E8)
{
    // A warm engine idling, the car standing.
    applyState(klSimEngineState(rpm, speedKmh, pedalPercent, baroKpa));
}

void KLSimEngineEcu::applyState(const KLSimEngineState &s)
{
    rpm = s.rpm;
    speedKmh = s.speedKmh;
    // Only rpm, speed and MAF stay fractional; everything else is rounded to whole units here.
    pedalPercent = int(std::lround(s.pedalPct));
    loadPercent = int(std::lround(s.loadPct));
    baroKpa = int(std::lround(s.baroKpa));
    mapKpa = int(std::lround(s.mapKpa));
    mafGramsPerSec = s.mafGramsPerSec;
    railPressureKpa = int(std::lround(s.railKpa));
    actualTorquePercent = int(std::lround(s.torquePct));
    coolantC = int(std::lround(s.coolantC));
    intakeAirC = int(std::lround(s.intakeAirC));
}

// Once set, every respond call replaces the live values with the profile's values at that time,
// overwriting any fields a test set by hand.
void KLSimEngineEcu::followDrive(std::function<double()> secondsNow)
{
    m_driveClock = std::move(secondsNow);
}

namespace {
// A support bitmask: bit 7 of the first byte stands for PID base + 1, the last bit for base + 0x20
// (the next bitmask, claimed when any PID above it is).
QByteArray supportBitmask(quint8 base, const std::function<bool(int)> &answers)
{
    // Example: base 00 with PIDs 01 and 0C answered; i=0 sets 0x80 in byte 0, i=11 sets
    // 0x80>>3=0x10 in byte 1, giving 80 10 00 00.
    QByteArray bits(4, '\0');
    for (int i = 0; i < 32; ++i)
        if (answers(base + 1 + i))
            bits[i / 8] = char(quint8(bits[i / 8]) | (0x80 >> (i % 8)));
    return bits;
}

// Whether a mode answers a PID, given which data PIDs it answers: a support PID (00, 20, ...)
// exists while any PID above it does.
bool answersPid(int pid, const std::function<bool(int)> &answersData)
{
    if (pid < 0 || pid > 0xFF)
        return false;
    // Data PIDs are asked directly, and support PIDs are found by scanning upward. In mode 01,
    // 0x40 and 0x60 exist through 0x49, 0x51, 0x62 and 0x63, but 0x80 does not; PID 00 is always
    // answered.
    if (pid % 0x20 != 0)
        return answersData(pid);
    for (int above = pid + 1; above <= 0xFF; ++above)
        if (above % 0x20 != 0 && answersData(above))
            return true;
    return pid == 0;
}

QByteArray withHead(quint8 service, quint8 pid, const QByteArray &data)
{
    QByteArray out;
    out.append(char(service));
    out.append(char(pid));
    return out + data;
}
} // namespace

std::optional<QByteArray> KLSimEngineEcu::respond(const QByteArray &request)
{
    // The refresh runs before every request, so repeated reads advance along the drive.
    if (m_driveClock)
        applyState(klSimDriveAt(m_driveClock()));
    const quint8 service = quint8(request.at(0));
    // Reading past the end gives 0, so a mode 02 request without a frame byte asks for frame 0.
    const auto byte = [&](int i) { return i < request.size() ? quint8(request.at(i)) : quint8(0); };
    if (service == 0x01 && request.size() >= 2)
        return mode01(byte(1));
    if (service == 0x02 && request.size() >= 2)
        return mode02(byte(1), byte(2));
    if (service == 0x03)
        return dtcAnswer(0x43, storedDtcs);
    if (service == 0x07)
        return dtcAnswer(0x47, pendingDtcs);
    if (service == 0x0A)
        return dtcAnswer(0x4A, permanentDtcs);
    // Permanent codes survive a clear; the reply is just 44.
    if (service == 0x04) {
        storedDtcs.clear();
        pendingDtcs.clear();
        return QByteArray(1, char(0x44));
    }
    if (service == 0x09 && request.size() >= 2)
        return mode09(byte(1));
    // Only subfunction 03 is handled here and sets the flag routineControl checks; other session
    // requests fall to the base and get 7F 10 11.
    if (service == 0x10 && request.size() >= 2 && quint8(request.at(1)) == 0x03) {
        plexmap.sessionExtended = true;
        return QByteArray::fromHex("5003003201F4");
    }
    if (service == 0x31)
        return routineControl(request);
    // The identifier is big-endian: 22 F1 90 reads 0xF190.
    if (service == 0x22 && request.size() >= 3)
        return readDataByIdentifier(quint16(quint8(request.at(1)) << 8 | quint8(request.at(2))));
    return KLSimEcu::respond(request);
}

std::optional<QByteArray> KLSimEngineEcu::pidData(quint8 pid) const
{
    auto bytes = [](std::initializer_list<int> data) {
        QByteArray out;
        for (int b : data)
            out.append(char(quint8(std::clamp(b, 0, 255))));
        return out;
    };
    // Scales 0–100 to 0–255; 50% becomes lround(127.5) = 128.
    auto percent = [](double p) { return int(std::lround(std::clamp(p, 0.0, 100.0) * 255.0 / 100.0)); };
    switch (pid) {
    case 0x01: { // monitor status: MIL and stored code count; compression ignition
        // The count is capped at 0x7F so it never reaches the MIL bit; three stored codes give 83.
        const int count = int(std::min<qsizetype>(storedDtcs.size(), 0x7F));
        return bytes({(storedDtcs.isEmpty() ? 0x00 : 0x80) | count, 0x08, 0x00, 0x00});
    }
    case 0x04:
        return bytes({percent(loadPercent)});
    case 0x05:
        // Offset 40: 90 °C is sent as 130.
        return bytes({coolantC + 40});
    case 0x0B:
        return bytes({mapKpa});
    case 0x0C: {
        // Quarter-rpm units: 800 rpm becomes 3200, sent as 0C 80.
        const int raw = std::clamp(int(std::lround(rpm * 4.0)), 0, 0xFFFF);
        return bytes({raw >> 8, raw & 0xFF});
    }
    case 0x0D:
        return bytes({int(std::lround(speedKmh))});
    case 0x0F:
        return bytes({intakeAirC + 40});
    case 0x11: // the throttle valve follows the pedal
        return bytes({percent(pedalPercent)});
    case 0x10: {
        // Hundredths of g/s, so 12.34 g/s becomes 1234.
        const int raw = std::clamp(int(std::lround(mafGramsPerSec * 100.0)), 0, 0xFFFF);
        return bytes({raw >> 8, raw & 0xFF});
    }
    case 0x1C:
        return bytes({0x06}); // EOBD
    case 0x23: {
        // Ten-kPa units, with integer division.
        const int raw = std::clamp(railPressureKpa / 10, 0, 0xFFFF);
        return bytes({raw >> 8, raw & 0xFF});
    }
    case 0x33:
        return bytes({baroKpa});
    case 0x49:
        return bytes({percent(pedalPercent)});
    case 0x51:
        return bytes({0x04}); // diesel
    case 0x62:
        // Offset 125: 0% torque is sent as 125.
        return bytes({actualTorquePercent + 125});
    case 0x63:
        return bytes({(referenceTorqueNm >> 8) & 0xFF, referenceTorqueNm & 0xFF});
    default:
        // A PID without a case here is unsupported; because the bitmasks are derived from this
        // function, adding a case also advertises the PID.
        return std::nullopt;
    }
}

std::optional<QByteArray> KLSimEngineEcu::mode01(quint8 pid) const
{
    // Multiples of 0x20 are excluded so that a support PID is never counted as its own data.
    const auto answersData = [this](int p) { return p % 0x20 != 0 && pidData(quint8(p)).has_value(); };
    if (!answersPid(pid, answersData))
        return std::nullopt;
    if (pid % 0x20 == 0)
        return withHead(0x41, pid, supportBitmask(pid, [&](int p) { return answersPid(p, answersData); }));
    return withHead(0x41, pid, *pidData(pid));
}

std::optional<QByteArray> KLSimEngineEcu::mode02(quint8 pid, quint8 frame) const
{
    // One freeze frame (number 0), taken of the live values; PID 02 names the code that froze it.
    if (frame != 0)
        return std::nullopt;
    // The freeze frame adds PID 02 as data and leaves out monitor status 01.
    const auto answersData = [this](int p) {
        return p == 0x02 || (p != 0x01 && p % 0x20 != 0 && pidData(quint8(p)).has_value());
    };
    if (!answersPid(pid, answersData))
        return std::nullopt;
    QByteArray data;
    if (pid % 0x20 == 0) {
        data = supportBitmask(pid, [&](int p) { return answersPid(p, answersData); });
    } else if (pid == 0x02) {
        // Code 0 is reported when nothing is stored.
        const quint16 code = storedDtcs.isEmpty() ? 0 : storedDtcs.first();
        data.append(char(code >> 8));
        data.append(char(code & 0xFF));
    } else {
        data = *pidData(pid);
    }
    return withHead(0x42, pid, QByteArray(1, char(frame)) + data);
}

std::optional<QByteArray> KLSimEngineEcu::mode09(quint8 pid) const
{
    // PID 02 is the only data PID, so the PID 00 bitmask is 40 00 00 00, and only PIDs 00 and 02
    // pass.
    const auto answersData = [](int p) { return p == 0x02; };
    if (!answersPid(pid, answersData))
        return std::nullopt;
    if (pid == 0x00)
        return withHead(0x49, pid, supportBitmask(pid, [&](int p) { return answersPid(p, answersData); }));
    return withHead(0x49, pid, QByteArray(1, char(0x01)) + vin); // one data item
}

QByteArray KLSimEngineEcu::dtcAnswer(quint8 mode, const QList<quint16> &codes) const
{
    QByteArray out;
    out.append(char(mode));
    // The count is followed by each code high byte first; a stored 0x0100 gives 43 01 01 00.
    out.append(char(std::min<qsizetype>(codes.size(), 0xFF)));
    for (quint16 code : codes) {
        out.append(char(code >> 8));
        out.append(char(code & 0xFF));
    }
    return out;
}

std::optional<QByteArray> KLSimEngineEcu::readDataByIdentifier(quint16 did) const
{
    QByteArray value;
    switch (did) {
    case 0xF187: value = partNumber; break;
    case 0xF189: value = softwareVersion; break;
    // Four bytes follow: the active map, the control source, the flags and a constant 01.
    case 0xFD01:
        if (!plexmap.installed || plexmap.protocolVersion != 1)
            return negative(0x22, 0x31);
        value.append(char(plexmap.activeMap));
        value.append(char(plexmap.controlSource));
        value.append(char(mapFlags()));
        value.append(char(0x01));
        break;
    case 0xF190:
        // The VIN identifier answers only while answersVinDid is set.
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
    // Example: map 5, warm engine, EEPROM locked gives 0x10 | 0x08 = 0x18.
    quint8 flags = plexmap.coldEngine ? 0x02 : 0x00;
    if (plexmap.activeMap == 5)
        flags |= 0x10 | (plexmap.eepromLock ? 0x08 : 0x00);
    return flags;
}

std::optional<QByteArray> KLSimEngineEcu::routineControl(const QByteArray &request)
{
    // Reading past the end gives -1, so short requests fail the checks instead of matching.
    const auto byte = [&](int i) { return i < request.size() ? int(quint8(request.at(i))) : -1; };
    if (byte(1) != 0x01 || byte(2) != 0xFD)
        return negative(0x31, 0x31);
    if (!plexmap.installed)
        return negative(0x31, 0x31);
    // sessionExtended is only set by a 10 03 request, so without one this returns 7F 31 7F.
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
    // Sub 02 needs an argument byte. Without one the request falls through and, under protocol 1,
    // selects map 2 in the other form.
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
    // Subs 1–4 select maps directly, and only under protocol version 1.
    if (plexmap.protocolVersion != 1 || sub < 1 || sub > 4)
        return negative(0x31, 0x31);
    return selectMap(sub, false);
}

QByteArray KLSimEngineEcu::selectMap(int map, bool fd02Form)
{
    // A refused map 5 changes no state. It replies with the current map and the flags plus 0x20,
    // and with no control source byte.
    if (map == 5 && rpm > 0) {
        // The patch never arms the immobilizer lock with the engine turning.
        QByteArray out = QByteArray::fromHex("7101FD02");
        out.append(char(plexmap.activeMap));
        out.append(char(mapFlags() | 0x20));
        return out;
    }
    // A cold engine downgrades maps 3 and 4 to 2: a cold request for 4 replies 71 01 FD 04 02 01.
    plexmap.activeMap = (map == 3 || map == 4) && plexmap.coldEngine ? 2 : map;
    // Every successful selection takes control away from the stalk until sub 00 hands it back.
    plexmap.controlSource = 0x01;
    QByteArray out = QByteArray::fromHex("7101FD");
    // The FD02 form reports the map and flags; the other form echoes the requested number, then
    // the active map and the control source.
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
