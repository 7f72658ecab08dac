/*
 * Simulates VAG control units on a CAN bus. Each KLSimVagModule either answers KWP2000 over a TP
 * 2.0 channel or answers UDS requests directly, and KLSimVagBus routes frames and requests to the
 * modules by identifier. A raw frame to 0x200 whose second byte is C0 opens a module's channel.
 * Later frames on that module's tester identifier go through onChannelFrame, which collects the
 * request, acknowledges it, builds the answer in kwpAnswer and splits it into frames with
 * sendMessage and sendNextBlock. When an answer has more frames than framesPerBlock allows, the
 * rest wait in the send queue until an acknowledgement arrives. engineRequest ties the engine's
 * UDS fault list, the engine ECU's code lists and module 01's fault memory together, so that an
 * OBD or UDS clear empties them all.
 */
#include "SimVagModule.h"

#include "SimAdapter.h"
#include "SimEcu.h"

namespace {
// Builds a negative response: 7F, the refused service, then the response code.
QByteArray negative(quint8 service, quint8 nrc)
{
    QByteArray out;
    out.append(char(0x7F));
    out.append(char(service));
    out.append(char(nrc));
    return out;
}

// Channel parameters: block size 15, timing bytes as the units send them.
const QByteArray channelParams = QByteArray::fromHex("A10F8AFF32FF");
} // namespace

// ---- one unit --------------------------------------------------------------------------------

KLSimVagModule::KLSimVagModule(quint8 address, quint32 udsTx, quint32 udsRx)
    : m_address(address), m_udsTx(udsTx), m_udsRx(udsRx)
{
}

// Example: for address 0x01 this gives 0x741. rawFrame picks the open channel whose identifier
// matches the incoming frame's identifier.
quint32 KLSimVagModule::testerTxId() const
{
    return 0x740 + m_address;
}

// Example: for address 0x17 this gives 0x317. frame() stamps this identifier on every frame the
// unit sends on its channel.
quint32 KLSimVagModule::ecuTxId() const
{
    return 0x300 + m_address;
}

// Clears every piece of channel state, so a reopened channel starts at sequence 0, with an empty
// receive buffer and no held answer. Because m_pendingSent is cleared, the first fault read on the
// new channel can answer "pending" again.
QList<KLSimCanFrame> KLSimVagModule::openChannel()
{
    m_channelOpen = true;
    m_pendingSent = false;
    m_rx.clear();
    m_txSeq = 0;
    m_txQueue.clear();
    m_afterPoll.reset();
    // D0: the unit's transmit identifier, then the one it listens on, little-endian.
    QByteArray reply;
    reply.append(char(0x00));
    reply.append(char(0xD0));
    // Both identifiers are sent low byte first. For address 0x01 the reply reads 00 D0 01 03 41 07
    // 01 and goes out on 0x201.
    reply.append(char(ecuTxId() & 0xFF));
    reply.append(char(ecuTxId() >> 8));
    reply.append(char(testerTxId() & 0xFF));
    reply.append(char(testerTxId() >> 8));
    reply.append(char(0x01));
    return {{0x200u + m_address, reply}};
}

// Dispatches on the opcode byte. Data frames use 00 to 3F: the high nibble gives the frame kind
// and the low nibble the sequence. Any other opcode this method does not handle gets no reply.
QList<KLSimCanFrame> KLSimVagModule::onChannelFrame(const QByteArray &data)
{
    if (!m_channelOpen || data.isEmpty())
        return {};
    const quint8 op = quint8(data[0]);
    if (op == 0xA0)
        return {frame(channelParams)};
    if (op == 0xA3) {
        // std::exchange empties the held answer, so a later poll gets the channel parameters again
        // instead of a repeat of the answer.
        if (m_afterPoll)
            return sendMessage(*std::exchange(m_afterPoll, std::nullopt));
        return {frame(channelParams)};
    }
    if (op == 0xA8) {
        m_channelOpen = false;
        return {frame(QByteArray(1, char(0xA8)))};
    }
    if ((op & 0xF0) == 0xB0)
        return sendNextBlock();
    if (op > 0x3F)
        return {};

    // A data frame of the tester's request.
    m_rx.append(data.mid(1));
    QList<KLSimCanFrame> out;
    const int kind = op >> 4;
    // Kinds 0 and 1 ask for an acknowledgement carrying the next sequence number. Example: op 1F
    // gives (0x1F + 1) & 0x0F = 0, so the acknowledgement is B0.
    if (kind == 0 || kind == 1) {
        QByteArray ack(1, char(0xB0 | ((op + 1) & 0x0F)));
        out << frame(ack);
    }
    // Kinds 1 and 3 end the message. Kinds 0 and 2 only add their bytes to m_rx and wait for more
    // frames.
    if (kind == 1 || kind == 3) {
        const QByteArray message = std::exchange(m_rx, {});
        if (message.size() >= 2) {
            // The length prefix is 12 bits: the low nibble of the first byte, then the second
            // byte. Example: 00 02 10 89 gives length 2 and the request 10 89. The request is
            // logged before it is answered, so kwpRequests also records requests that get no
            // reply.
            const int length = (quint8(message[0]) & 0x0F) << 8 | quint8(message[1]);
            const QByteArray request = message.mid(2, length);
            kwpRequests << request;
            const QByteArray answer = kwpAnswer(request);
            if (!answer.isEmpty())
                out << sendMessage(answer);
        }
    }
    return out;
}

// A scripted answer takes precedence over the built-in services. An empty scripted answer makes
// the caller send nothing.
QByteArray KLSimVagModule::kwpAnswer(const QByteArray &request)
{
    if (request.isEmpty())
        return {};
    if (const auto it = kwpScripts.constFind(request); it != kwpScripts.constEnd())
        return *it;
    const quint8 service = quint8(request[0]);
    if (service == 0x10)
        return QByteArray::fromHex("50") + request.mid(1, 1);
    if (service == 0x18) {
        // The answer is 58, then the fault count, then three bytes per fault: the number (high
        // byte first) and the status. Example: fault 18055 = 0x4687 with status A0 becomes 46 87
        // A0.
        QByteArray answer;
        answer.append(char(0x58));
        answer.append(char(faults.size()));
        for (const Fault &f : faults) {
            answer.append(char(f.number >> 8));
            answer.append(char(f.number & 0xFF));
            answer.append(char(f.status));
        }
        // Only the first fault read on each channel is held back. The full answer waits in
        // m_afterPoll for the next A3 poll, and later reads on the same channel answer at once.
        if (pendingBeforeFaultAnswer && !m_pendingSent) {
            m_pendingSent = true;
            m_afterPoll = answer;
            return negative(0x18, 0x78);
        }
        return answer;
    }
    if (service == 0x14) {
        // refusesClear is asked at every attempt. When it returns true, the faults stay and the
        // unit answers 7F 14 22.
        if (refusesClear && refusesClear())
            return negative(0x14, 0x22);
        faults.clear();
        ++clears;
        // The positive answer echoes the request's group bytes after 54.
        return QByteArray(1, char(0x54)) + request.mid(1);
    }
    return negative(service, 0x11);
}

// Example: a 10-byte payload becomes 12 bytes with its prefix and is sent as pieces of 7 and 5.
// Clearing the queue first drops any leftover frames from an earlier answer.
QList<KLSimCanFrame> KLSimVagModule::sendMessage(const QByteArray &payload)
{
    QByteArray prefixed;
    prefixed.append(char((payload.size() >> 8) & 0x0F));
    prefixed.append(char(payload.size() & 0xFF));
    prefixed.append(payload);
    m_txQueue.clear();
    for (qsizetype at = 0; at < prefixed.size(); at += 7)
        m_txQueue << prefixed.mid(at, 7);
    return sendNextBlock();
}

// The opcode's high nibble is 1 for the last frame, 0 for a frame that ends a block and waits for
// an acknowledgement, and 2 otherwise. The low nibble is the running sequence, which wraps from 15
// to 0. Example with framesPerBlock 2 and four pieces: this call sends 2x then 0x and stops; the
// acknowledgement then brings 2x and 1x, because `sent` starts again at 0 on each call.
QList<KLSimCanFrame> KLSimVagModule::sendNextBlock()
{
    QList<KLSimCanFrame> out;
    int sent = 0;
    while (!m_txQueue.isEmpty()) {
        QByteArray piece = m_txQueue.takeFirst();
        const bool last = m_txQueue.isEmpty();
        const bool blockEnd = !last && framesPerBlock > 0 && ++sent == framesPerBlock;
        const quint8 op = quint8((last ? 0x10 : blockEnd ? 0x00 : 0x20) | (m_txSeq & 0x0F));
        m_txSeq = (m_txSeq + 1) & 0x0F;
        // With the padding and the opcode byte, the last frame is 8 bytes long, like every other
        // full frame.
        if (last)
            piece.append(QByteArray(7 - piece.size(), '\0')); // units pad the last frame
        out << frame(char(op) + piece);
        if (blockEnd)
            break;
    }
    return out;
}

// Returns nothing only for an empty request; any other request gets a payload, although a scripted
// payload may be empty.
std::optional<QByteArray> KLSimVagModule::onUdsRequest(const QByteArray &request)
{
    if (request.isEmpty())
        return std::nullopt;
    if (const auto it = udsScripts.constFind(request); it != udsScripts.constEnd())
        return *it;
    const quint8 service = quint8(request[0]);
    // The session answer is 50, the requested session, then four fixed bytes.
    if (service == 0x10 && request.size() >= 2)
        return QByteArray::fromHex("50") + request.mid(1, 1) + QByteArray::fromHex("003201F4");
    // Sends 59 02 FF, then every record whose fourth byte (the status) shares a bit with the
    // requested mask. Example: record C1 21 00 09 passes mask 08 (09 & 08 = 08) but not mask 04.
    if (service == 0x19 && request.size() >= 3 && quint8(request[1]) == 0x02) {
        QByteArray answer = QByteArray::fromHex("5902FF");
        for (const QByteArray &r : udsDtcs)
            if (r.size() >= 4 && (quint8(r[3]) & quint8(request[2])))
                answer += r;
        return answer;
    }
    // Refused like the KWP clear; otherwise it drops every UDS record and answers 54 alone,
    // whatever group bytes the request carries.
    if (service == 0x14) {
        if (refusesClear && refusesClear())
            return negative(0x14, 0x22);
        udsDtcs.clear();
        ++clears;
        return QByteArray(1, char(0x54));
    }
    return negative(service, 0x11);
}

// ---- the bus ---------------------------------------------------------------------------------

KLSimVagBus::KLSimVagBus(KLSimEngineEcu &engine) : m_engine(engine) {}
KLSimVagBus::~KLSimVagBus() = default;

// Modules are owned through unique_ptr, so the returned reference stays valid when the vector
// grows, until clear() runs.
KLSimVagModule &KLSimVagBus::add(quint8 address, quint32 udsTx, quint32 udsRx)
{
    m_modules.push_back(std::make_unique<KLSimVagModule>(address, udsTx, udsRx));
    return *m_modules.back();
}

// Returns the first module with that address, or nullptr if none has it.
KLSimVagModule *KLSimVagBus::module(quint8 address)
{
    for (const auto &m : m_modules)
        if (m->address() == address)
            return m.get();
    return nullptr;
}

// A set-up frame opens a channel only when byte 0 names a module that has tp20 set; any other
// set-up frame goes unanswered. Other identifiers reach only a module with an open channel on that
// tester identifier.
QList<KLSimCanFrame> KLSimVagBus::rawFrame(quint32 id, const QByteArray &data)
{
    if (id == 0x200) {
        // Channel set-up: address, C0, then the tester's wishes.
        if (data.size() >= 2 && quint8(data[1]) == 0xC0)
            if (KLSimVagModule *m = module(quint8(data[0])); m && m->tp20)
                return m->openChannel();
        return {};
    }
    for (const auto &m : m_modules)
        if (m->channelOpen() && m->testerTxId() == id)
            return m->onChannelFrame(data);
    return {};
}

// Only modules with uds set are asked. A module that returns nothing lets the next module on the
// same identifier answer.
std::optional<std::pair<quint32, QByteArray>> KLSimVagBus::udsRequest(quint32 id, const QByteArray &request)
{
    for (const auto &m : m_modules)
        if (m->uds && m->udsTx() == id)
            if (auto answer = m->onUdsRequest(request))
                return std::make_pair(m->udsRx(), *answer);
    return std::nullopt;
}

// Returning nothing leaves the request to the engine ECU's own handling.
std::optional<QByteArray> KLSimVagBus::engineRequest(const QByteArray &request)
{
    if (request.isEmpty())
        return std::nullopt;
    const quint8 service = quint8(request[0]);
    // Mode 04 also clears module 01's faults and the engine's UDS records, yet still returns
    // nothing, so the ECU's own mode 04 answer is the one sent.
    if (service == 0x04) {
        // OBD clear: the engine's own answer; its VAG fault memory goes with it.
        if (KLSimVagModule *engine = module(0x01))
            engine->faults.clear();
        engineUdsDtcs.clear();
        return std::nullopt;
    }
    // While engineAnswersUds is false, 19 02 and 14 also go to the ECU itself.
    if (!engineAnswersUds)
        return std::nullopt;
    if (service == 0x19 && request.size() >= 3 && quint8(request[1]) == 0x02) {
        QByteArray answer = QByteArray::fromHex("5902FF");
        for (const QByteArray &r : engineUdsDtcs)
            if (r.size() >= 4 && (quint8(r[3]) & quint8(request[2])))
                answer += r;
        return answer;
    }
    // Clears the UDS records, the ECU's stored and pending codes and module 01's faults. Permanent
    // codes are kept.
    if (service == 0x14) {
        engineUdsDtcs.clear();
        m_engine.storedDtcs.clear();
        m_engine.pendingDtcs.clear();
        if (KLSimVagModule *engine = module(0x01))
            engine->faults.clear();
        return QByteArray(1, char(0x54));
    }
    return std::nullopt;
}

void klSimBuildDefaultCar(KLSimAdapter &sim)
{
    KLSimEngineEcu &ecu = sim.engine();
    KLSimVagBus &bus = sim.vag();
    // Clearing the bus first lets the default car be built again without adding duplicate modules.
    bus.clear();
    ecu.storedDtcs = {0x0087};  // P0087
    ecu.pendingDtcs = {0x0299}; // P0299
    ecu.permanentDtcs = {};
    bus.engineAnswersUds = true;
    bus.engineUdsDtcs = {QByteArray::fromHex("00870008")}; // P0087, confirmed

    KLSimVagModule &engine = bus.add(0x01, 0x7E0, 0x7E8);
    engine.faults = {{18055, 0xA0}, {17978, 0x23}};
    engine.pendingBeforeFaultAnswer = true;
    bus.add(0x02, 0x7E1, 0x7E9);
    KLSimVagModule &abs = bus.add(0x03, 0x713, 0x77D);
    abs.faults = {{283, 0x23}};
    // The lambda keeps a reference to the engine ECU and reads rpm at each clear attempt, so after
    // main stops the engine (rpm 0) the ABS clear succeeds.
    abs.refusesClear = [&ecu] { return ecu.rpm > 0; };
    // 08 Climate / AC: not fitted.
    bus.add(0x09, 0x70E, 0x778);
    KLSimVagModule &cluster = bus.add(0x17, 0x714, 0x77E);
    // With tp20 off, a C0 set-up for address 0x17 gets no answer; this unit is reached only
    // through udsRequest on 0x714.
    cluster.tp20 = false;
    cluster.uds = true;
    cluster.udsDtcs = {QByteArray::fromHex("C1210009")}; // U0121, confirmed
    bus.add(0x19, 0x710, 0x77A);
    bus.add(0x53, 0x713, 0x77D);
}
