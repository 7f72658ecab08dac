#pragma once
#include "EngineState.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <functional>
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
    // By default: silent to OBD-II modes (01 to 0F), serviceNotSupported to every other service.
    virtual std::optional<QByteArray> respond(const QByteArray &request);
    static QByteArray negative(quint8 service, quint8 nrc);

private:
    quint32 m_requestId;
    quint32 m_replyId;
    QHash<QByteArray, std::optional<QByteArray>> m_scripted;
};

// The engine ECU on 7E0 / 7E8: a CAN diesel ECU with the OBD-II services and the Plexmap
// routines. Like a real one it claims in every support bitmask (modes 01, 02 and 09) exactly the
// PIDs it answers, and stays silent (the adapter says NO DATA) to any other OBD-II request.
class KLSimEngineEcu : public KLSimEcu
{
public:
    KLSimEngineEcu();

    double rpm = 820.0;
    double speedKmh = 0.0;
    int coolantC = 86;
    int intakeAirC = 24;
    int baroKpa = 100;
    int mapKpa = 101;
    int loadPercent = 21;
    double mafGramsPerSec = 9.5;
    int railPressureKpa = 29000;    // gauge
    int pedalPercent = 0;
    int actualTorquePercent = 9;
    int referenceTorqueNm = 450;
    // Trouble codes as their two SAE bytes (0x0087 is P0087); mode 04 clears stored and pending.
    QList<quint16> storedDtcs;
    QList<quint16> pendingDtcs;
    QList<quint16> permanentDtcs;
    QByteArray vin = "WVWZZZ1KZ8W000001";
    QByteArray partNumber = "03L906018JL";
    QByteArray softwareVersion = "9971";
    bool answersVinDid = true; // older ECUs only give the VIN through mode 09

    // Sets every engine figure from one engine state.
    void applyState(const KLSimEngineState &state);
    // From now on the engine plays the drive profile: before each request it takes the state at
    // secondsNow() into the drive. An empty function stops following.
    void followDrive(std::function<double()> secondsNow);

    // The Plexmap patch: five maps switched by RoutineControl FD.
    struct Plexmap {
        bool installed = true;
        int protocolVersion = 1;       // 1: 22 FD 01, the select and the FD02 forms; 2: the FD02 routine form only
        int activeMap = 1;
        quint8 controlSource = 0x00;   // 0x00 cruise stalk, 0x01 the app
        bool coldEngine = false;       // below 70 °C: MAP 3 and 4 are capped to MAP 2
        bool eepromLock = false;       // an armed MAP 5 is stored in EEPROM
        bool requiresExtendedSession = false; // routines refused (7F 31 7F) until 10 03
        bool sessionExtended = false;
    } plexmap;

    quint8 mapFlags() const;

protected:
    std::optional<QByteArray> respond(const QByteArray &request) override;
    // The data bytes of one mode 01 PID (after 41 and the PID); nothing for a PID not supported.
    // The support bitmasks are derived from it.
    std::optional<QByteArray> pidData(quint8 pid) const;
    std::optional<QByteArray> mode01(quint8 pid) const;
    std::optional<QByteArray> mode02(quint8 pid, quint8 frame) const;
    std::optional<QByteArray> mode09(quint8 pid) const;
    QByteArray dtcAnswer(quint8 mode, const QList<quint16> &codes) const;
    std::optional<QByteArray> readDataByIdentifier(quint16 did) const;
    std::optional<QByteArray> routineControl(const QByteArray &request);
    QByteArray selectMap(int map, bool fd02Form);

private:
    std::function<double()> m_driveClock;
};
