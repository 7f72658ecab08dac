#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class KLSimEngineEcu;

// A CAN frame on the simulated bus.
struct KLSimCanFrame {
    quint32 id = 0;
    QByteArray data;
};

// One VAG control unit behind the gateway. Over TP 2.0 it opens a channel on 0x200 + its
// address and speaks KWP2000 on it; a unit without TP 2.0 answers UDS on its own identifiers.
class KLSimVagModule
{
public:
    struct Fault {
        quint16 number; // VAG fault number
        quint8 status;  // bit 7: intermittent; bits 0-6: symptom
    };

    KLSimVagModule(quint8 address, quint32 udsTx, quint32 udsRx);

    quint8 address() const { return m_address; }
    quint32 udsTx() const { return m_udsTx; }
    quint32 udsRx() const { return m_udsRx; }

    bool tp20 = true;  // opens TP 2.0 channels
    bool uds = false;  // answers UDS on udsTx / udsRx
    QList<Fault> faults;       // the KWP2000 fault memory
    QList<QByteArray> udsDtcs; // UDS records: DTC high, middle, failure type, status
    // The first fault read of each channel answers 7F 18 78 (response pending); the real
    // answer comes with the tester's next poll.
    bool pendingBeforeFaultAnswer = false;
    // More than this many frames in one answer: the unit asks for an acknowledgement after each
    // block (0: never). TP 2.0 units commonly use 15; small values exercise the exchange.
    int framesPerBlock = 0;
    // A clear is refused with NRC 0x22 (conditions not correct) while this holds.
    std::function<bool()> refusesClear;
    // Fixed KWP2000 / UDS answers by request, ahead of the unit's own; an empty answer is silence.
    QHash<QByteArray, QByteArray> kwpScripts;
    QHash<QByteArray, QByteArray> udsScripts;

    // Requests the unit got, as payloads, in order.
    QList<QByteArray> kwpRequests;
    int clears = 0;

    // ---- bus side (KLSimVagBus) ----
    bool channelOpen() const { return m_channelOpen; }
    quint32 testerTxId() const;
    quint32 ecuTxId() const;
    QList<KLSimCanFrame> openChannel();
    QList<KLSimCanFrame> onChannelFrame(const QByteArray &data);
    std::optional<QByteArray> onUdsRequest(const QByteArray &request);

private:
    QByteArray kwpAnswer(const QByteArray &request);
    QList<KLSimCanFrame> sendMessage(const QByteArray &payload);
    QList<KLSimCanFrame> sendNextBlock();
    KLSimCanFrame frame(QByteArray data) const { return {ecuTxId(), std::move(data)}; }

    quint8 m_address;
    quint32 m_udsTx;
    quint32 m_udsRx;
    bool m_channelOpen = false;
    bool m_pendingSent = false;
    QByteArray m_rx;          // the request being received, with its length prefix
    int m_txSeq = 0;          // the unit's own sequence counter
    QList<QByteArray> m_txQueue; // frames of an answer still to send after an acknowledgement
    std::optional<QByteArray> m_afterPoll; // the answer the next poll brings
};

// The VAG units on the simulated CAN bus, and the engine ECU's UDS fault memory.
class KLSimVagBus
{
public:
    explicit KLSimVagBus(KLSimEngineEcu &engine);
    ~KLSimVagBus();

    KLSimVagModule &add(quint8 address, quint32 udsTx, quint32 udsRx);
    KLSimVagModule *module(quint8 address);
    void clear() { m_modules.clear(); }

    // Delay of every unit's answer (the engine's included when it answers UDS faults here).
    int latencyMs = 0;

    // The engine's UDS fault memory on 7E0 / 7E8 (19 02, 14 FF FF FF). While it is empty and
    // engineAnswersUds is false, the engine refuses UDS fault services as an OBD-only ECU does.
    bool engineAnswersUds = false;
    QList<QByteArray> engineUdsDtcs;
    // The TP 2.0 fault memory of module 01 is cleared by OBD 04 and UDS 14 as well.

    // A frame the adapter sends in raw mode: the frames that come back.
    QList<KLSimCanFrame> rawFrame(quint32 id, const QByteArray &data);
    // A request with formatting on to a unit's UDS identifier: the answering unit's reply
    // identifier and payload (an empty payload: no answer).
    std::optional<std::pair<quint32, QByteArray>> udsRequest(quint32 id, const QByteArray &request);
    // The engine's UDS fault services; nothing when the engine ECU answers the request itself.
    std::optional<QByteArray> engineRequest(const QByteArray &request);

private:
    KLSimEngineEcu &m_engine;
    std::vector<std::unique_ptr<KLSimVagModule>> m_modules;
};

class KLSimAdapter;
// The car kylith-sim plays by default: the engine with two stored faults over TP 2.0 and its
// OBD side (a stored, a pending code, 19 02 on 7E0), ABS / ESP with one fault that refuses to be
// cleared while the engine turns, the cluster with one fault over UDS only, gearbox, central
// electronics and gateway clean, the climate unit absent.
void klSimBuildDefaultCar(KLSimAdapter &sim);
