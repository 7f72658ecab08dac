#pragma once
#include "store/Feature.h"
#include "store/PowerModel.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

struct KLDynoParams;

// store.live: the engine data of the poll loop and the power and torque model, with the working
// state behind them: the learnt gear and the velocity window the physics estimate differentiates.
class KLLiveFeature : public KLFeature
{
    Q_OBJECT
    Q_PROPERTY(bool isLivePolling READ isLivePolling NOTIFY isLivePollingChanged)
    Q_PROPERTY(double pollHz READ pollHz NOTIFY pollHzChanged)
    Q_PROPERTY(double rpm READ rpm NOTIFY rpmChanged)
    Q_PROPERTY(QDateTime lastValidRpmTime READ lastValidRpmTime NOTIFY lastValidRpmTimeChanged)
    Q_PROPERTY(double speedKmh READ speedKmh NOTIFY speedKmhChanged)
    Q_PROPERTY(QDateTime lastValidSpeedTime READ lastValidSpeedTime NOTIFY lastValidSpeedTimeChanged)
    Q_PROPERTY(double mapKpa READ mapKpa NOTIFY mapKpaChanged)
    Q_PROPERTY(double baroKpa READ baroKpa NOTIFY baroKpaChanged)
    Q_PROPERTY(bool hasPid33Baro READ hasPid33Baro NOTIFY hasPid33BaroChanged)
    Q_PROPERTY(double coolantC READ coolantC NOTIFY coolantCChanged)
    Q_PROPERTY(double iatC READ iatC NOTIFY iatCChanged)
    Q_PROPERTY(double pedalPct READ pedalPct NOTIFY pedalPctChanged)
    Q_PROPERTY(double pedalRawPct READ pedalRawPct NOTIFY pedalRawPctChanged)
    Q_PROPERTY(double pedalRawMinPct READ pedalRawMinPct NOTIFY pedalRawMinPctChanged)
    Q_PROPERTY(double pedalRawMaxPct READ pedalRawMaxPct NOTIFY pedalRawMaxPctChanged)
    Q_PROPERTY(double engineLoadPct READ engineLoadPct NOTIFY engineLoadPctChanged)
    Q_PROPERTY(bool hasLiveLoad04 READ hasLiveLoad04 NOTIFY hasLiveLoad04Changed)
    Q_PROPERTY(double mafGramsPerSec READ mafGramsPerSec NOTIFY mafGramsPerSecChanged)
    Q_PROPERTY(bool hasLiveMaf READ hasLiveMaf NOTIFY hasLiveMafChanged)
    Q_PROPERTY(double railKpa READ railKpa NOTIFY railKpaChanged)
    Q_PROPERTY(double torquePct READ torquePct NOTIFY torquePctChanged)
    Q_PROPERTY(double refTorqueNm READ refTorqueNm NOTIFY refTorqueNmChanged)
    Q_PROPERTY(bool torqueFromPid62 READ torqueFromPid62 NOTIFY torqueFromPid62Changed)
    Q_PROPERTY(double batteryVolts READ batteryVolts NOTIFY batteryVoltsChanged)
    Q_PROPERTY(bool usesPid49Pedal READ usesPid49Pedal NOTIFY usesPid49PedalChanged)
    Q_PROPERTY(double livePowerCv READ livePowerCv NOTIFY livePowerCvChanged)
    Q_PROPERTY(double liveComputedNm READ liveComputedNm NOTIFY liveComputedNmChanged)
    Q_PROPERTY(QString livePowerSource READ livePowerSource NOTIFY livePowerSourceChanged)
    Q_PROPERTY(double liveGearKmhPer1000Rpm READ liveGearKmhPer1000Rpm NOTIFY liveGearKmhPer1000RpmChanged)
    Q_PROPERTY(bool liveGearAutoCalibrated READ liveGearAutoCalibrated NOTIFY liveGearAutoCalibratedChanged)

    // Display conversions. The units are the vehicle profile's; a binding that calls
    // displayPower() and the like also reads the unit it shows, so it follows a change of unit.
    Q_PROPERTY(double boostBar READ boostBar NOTIFY boostBarChanged)
    Q_PROPERTY(double railBar READ railBar NOTIFY railKpaChanged)
    Q_PROPERTY(double liveTorqueNm READ liveTorqueNm NOTIFY liveComputedNmChanged)
    Q_PROPERTY(QString powerUnit READ powerUnit NOTIFY displayUnitsChanged)
    Q_PROPERTY(QString torqueUnit READ torqueUnit NOTIFY displayUnitsChanged)
    Q_PROPERTY(QString boostUnit READ boostUnit NOTIFY displayUnitsChanged)
    Q_PROPERTY(QString boostFormatString READ boostFormatString NOTIFY displayUnitsChanged)
public:
    explicit KLLiveFeature(QObject *parent = nullptr);

    bool isLivePolling() const { return m_isLivePolling; }
    double pollHz() const { return m_pollHz; }
    double rpm() const { return m_rpm; }
    const QDateTime &lastValidRpmTime() const { return m_lastValidRpmTime; }
    double speedKmh() const { return m_speedKmh; }
    const QDateTime &lastValidSpeedTime() const { return m_lastValidSpeedTime; }
    double mapKpa() const { return m_mapKpa; }
    double baroKpa() const { return m_baroKpa; }
    bool hasPid33Baro() const { return m_hasPid33Baro; }
    double coolantC() const { return m_coolantC; }
    double iatC() const { return m_iatC; }
    double pedalPct() const { return m_pedalPct; }
    double pedalRawPct() const { return m_pedalRawPct; }
    double pedalRawMinPct() const { return m_pedalRawMinPct; }
    double pedalRawMaxPct() const { return m_pedalRawMaxPct; }
    double engineLoadPct() const { return m_engineLoadPct; }
    bool hasLiveLoad04() const { return m_hasLiveLoad04; }
    double mafGramsPerSec() const { return m_mafGramsPerSec; }
    bool hasLiveMaf() const { return m_hasLiveMaf; }
    double railKpa() const { return m_railKpa; }
    double torquePct() const { return m_torquePct; }
    double refTorqueNm() const { return m_refTorqueNm; }
    bool torqueFromPid62() const { return m_torqueFromPid62; }
    double batteryVolts() const { return m_batteryVolts; }
    bool usesPid49Pedal() const { return m_usesPid49Pedal; }
    double livePowerCv() const { return m_livePowerCv; }
    double liveComputedNm() const { return m_liveComputedNm; }
    const QString &livePowerSource() const { return m_livePowerSource; }
    double liveGearKmhPer1000Rpm() const { return m_liveGearKmhPer1000Rpm; }
    bool liveGearAutoCalibrated() const { return m_liveGearAutoCalibrated; }

    double boostBar() const;
    double railBar() const;
    double liveTorqueNm() const { return m_liveComputedNm; }
    const QString &powerUnit() const { return m_powerUnit; }
    const QString &torqueUnit() const { return m_torqueUnit; }
    const QString &boostUnit() const { return m_boostUnit; }
    QString boostFormatString() const;
    // From CV, Nm and bar to the profile's units.
    Q_INVOKABLE double displayPower(double cv) const;
    Q_INVOKABLE double displayTorque(double nm) const;
    Q_INVOKABLE double displayBoost(double bar) const;
    // displayBoost() formatted the way the screens show it.
    Q_INVOKABLE QString boostText(double bar) const;

    // ---- the poll loop's steps (the store calls these with what it read) ----
    // One decoded road speed at time t (seconds since 1970), with the rpm read just before it:
    // learns the gear and adds to the velocity window.
    void takeSpeedSample(double t, double speedKmh);
    // With the engine idling and the pedal released the manifold sits at ambient pressure: taken
    // as the baro while PID 33 gives none.
    void learnBaroFromMap(double mapKpa);
    // A PID 33 answer: taken only as a plausible ambient pressure; false when it is none.
    bool takePid33Baro(std::optional<double> kpa);
    // The pedal in percent of its learnt travel (PID 49) or as read (PID 11).
    void updateNormalizedPedal(double rawPct, bool isPid49);
    // No accelerator pedal position D on this ECU: the throttle PID from now on, read as it is.
    void switchToThrottlePedal();
    // The gear a finished dyno pull measured.
    void adoptPullGear(double kmhPer1000Rpm);
    // The power and torque estimate from the current readings and the vehicle profile.
    void recomputePowerAndTorque(const KLDynoParams &profile);
    // The link ended: no rpm or speed reading is current any more.
    void forgetReadings();

signals:
    void isLivePollingChanged();
    void pollHzChanged();
    void rpmChanged();
    void lastValidRpmTimeChanged();
    void speedKmhChanged();
    void lastValidSpeedTimeChanged();
    void mapKpaChanged();
    void baroKpaChanged();
    void hasPid33BaroChanged();
    void coolantCChanged();
    void iatCChanged();
    void pedalPctChanged();
    void pedalRawPctChanged();
    void pedalRawMinPctChanged();
    void pedalRawMaxPctChanged();
    void engineLoadPctChanged();
    void hasLiveLoad04Changed();
    void mafGramsPerSecChanged();
    void hasLiveMafChanged();
    void railKpaChanged();
    void torquePctChanged();
    void refTorqueNmChanged();
    void torqueFromPid62Changed();
    void batteryVoltsChanged();
    void usesPid49PedalChanged();
    void livePowerCvChanged();
    void liveComputedNmChanged();
    void livePowerSourceChanged();
    void liveGearKmhPer1000RpmChanged();
    void liveGearAutoCalibratedChanged();
    void boostBarChanged();
    void displayUnitsChanged();

private:
    friend class KLAppStore;
    friend struct KLFeatureTestAccess;

    void setIsLivePolling(bool value) { assign(m_isLivePolling, value, &KLLiveFeature::isLivePollingChanged); }
    void setPollHz(double value) { assign(m_pollHz, value, &KLLiveFeature::pollHzChanged); }
    void setRpm(double value) { assign(m_rpm, value, &KLLiveFeature::rpmChanged); }
    void setLastValidRpmTime(const QDateTime &value) { assign(m_lastValidRpmTime, value, &KLLiveFeature::lastValidRpmTimeChanged); }
    void setSpeedKmh(double value) { assign(m_speedKmh, value, &KLLiveFeature::speedKmhChanged); }
    void setLastValidSpeedTime(const QDateTime &value) { assign(m_lastValidSpeedTime, value, &KLLiveFeature::lastValidSpeedTimeChanged); }
    void setMapKpa(double value) { assign(m_mapKpa, value, &KLLiveFeature::mapKpaChanged); }
    void setBaroKpa(double value) { assign(m_baroKpa, value, &KLLiveFeature::baroKpaChanged); }
    void setHasPid33Baro(bool value) { assign(m_hasPid33Baro, value, &KLLiveFeature::hasPid33BaroChanged); }
    void setCoolantC(double value) { assign(m_coolantC, value, &KLLiveFeature::coolantCChanged); }
    void setIatC(double value) { assign(m_iatC, value, &KLLiveFeature::iatCChanged); }
    void setPedalPct(double value) { assign(m_pedalPct, value, &KLLiveFeature::pedalPctChanged); }
    void setPedalRawPct(double value) { assign(m_pedalRawPct, value, &KLLiveFeature::pedalRawPctChanged); }
    void setPedalRawMinPct(double value) { assign(m_pedalRawMinPct, value, &KLLiveFeature::pedalRawMinPctChanged); }
    void setPedalRawMaxPct(double value) { assign(m_pedalRawMaxPct, value, &KLLiveFeature::pedalRawMaxPctChanged); }
    void setEngineLoadPct(double value) { assign(m_engineLoadPct, value, &KLLiveFeature::engineLoadPctChanged); }
    void setHasLiveLoad04(bool value) { assign(m_hasLiveLoad04, value, &KLLiveFeature::hasLiveLoad04Changed); }
    void setMafGramsPerSec(double value) { assign(m_mafGramsPerSec, value, &KLLiveFeature::mafGramsPerSecChanged); }
    void setHasLiveMaf(bool value) { assign(m_hasLiveMaf, value, &KLLiveFeature::hasLiveMafChanged); }
    void setRailKpa(double value) { assign(m_railKpa, value, &KLLiveFeature::railKpaChanged); }
    void setTorquePct(double value) { assign(m_torquePct, value, &KLLiveFeature::torquePctChanged); }
    void setRefTorqueNm(double value) { assign(m_refTorqueNm, value, &KLLiveFeature::refTorqueNmChanged); }
    void setTorqueFromPid62(bool value) { assign(m_torqueFromPid62, value, &KLLiveFeature::torqueFromPid62Changed); }
    void setBatteryVolts(double value) { assign(m_batteryVolts, value, &KLLiveFeature::batteryVoltsChanged); }
    void setUsesPid49Pedal(bool value) { assign(m_usesPid49Pedal, value, &KLLiveFeature::usesPid49PedalChanged); }
    void setLivePowerCv(double value) { assign(m_livePowerCv, value, &KLLiveFeature::livePowerCvChanged); }
    void setLiveComputedNm(double value) { assign(m_liveComputedNm, value, &KLLiveFeature::liveComputedNmChanged); }
    void setLivePowerSource(const QString &value) { assign(m_livePowerSource, value, &KLLiveFeature::livePowerSourceChanged); }
    void setLiveGearKmhPer1000Rpm(double value) { assign(m_liveGearKmhPer1000Rpm, value, &KLLiveFeature::liveGearKmhPer1000RpmChanged); }
    void setLiveGearAutoCalibrated(bool value) { assign(m_liveGearAutoCalibrated, value, &KLLiveFeature::liveGearAutoCalibratedChanged); }
    void setDisplayUnits(const KLDynoParams &profile);

    bool m_isLivePolling = false;
    double m_pollHz = 0; // poll rounds per second
    double m_rpm = 0;
    QDateTime m_lastValidRpmTime; // when an rpm value last decoded
    double m_speedKmh = 0;
    QDateTime m_lastValidSpeedTime; // when a speed value last decoded
    double m_mapKpa = 101.3;
    double m_baroKpa = 101.3;
    bool m_hasPid33Baro = false; // baroKpa came from PID 33
    double m_coolantC = 0;
    double m_iatC = 0;
    double m_pedalPct = 0; // normalised
    double m_pedalRawPct = 0; // PID 49 or 11
    double m_pedalRawMinPct = 14.9; // learnt
    double m_pedalRawMaxPct = 84.5; // learnt
    double m_engineLoadPct = 0;
    bool m_hasLiveLoad04 = false;
    double m_mafGramsPerSec = 0;
    bool m_hasLiveMaf = false;
    double m_railKpa = 0;
    double m_torquePct = 0;
    double m_refTorqueNm = 450;
    bool m_torqueFromPid62 = false;
    double m_batteryVolts = 0; // adapter supply
    bool m_usesPid49Pedal = true;
    double m_livePowerCv = 0;
    double m_liveComputedNm = 0;
    QString m_livePowerSource = QStringLiteral("STANDBY");
    double m_liveGearKmhPer1000Rpm = 26.5;
    bool m_liveGearAutoCalibrated = false;
    std::vector<KLVelocitySample> m_velocityWindow; // the last 1.2 s, oldest first
    QList<double> m_gearRatioSamples;               // km/h per 1000 rpm, at most 8
    QString m_powerUnit = QStringLiteral("CV");
    QString m_torqueUnit = QStringLiteral("Nm");
    QString m_boostUnit = QStringLiteral("bar");
};
