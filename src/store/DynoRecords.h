#pragma once
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

// The vehicle profile the power model and the dyno work from; the user edits it field by field.
struct KLDynoParams {
    Q_GADGET
    Q_PROPERTY(QString vehicleName MEMBER vehicleName)
    Q_PROPERTY(double massKg MEMBER massKg)
    Q_PROPERTY(QString engineType MEMBER engineType)
    Q_PROPERTY(QString powerUnit MEMBER powerUnit)
    Q_PROPERTY(QString torqueUnit MEMBER torqueUnit)
    Q_PROPERTY(QString boostUnit MEMBER boostUnit)
    Q_PROPERTY(double cd MEMBER cd)
    Q_PROPERTY(double frontalAreaM2 MEMBER frontalAreaM2)
    Q_PROPERTY(double crr MEMBER crr)
    Q_PROPERTY(double drivetrainLossPct MEMBER drivetrainLossPct)
    Q_PROPERTY(double rotationalInertia MEMBER rotationalInertia)
    Q_PROPERTY(double gearKmhPer1000Rpm MEMBER gearKmhPer1000Rpm)
    Q_PROPERTY(double minRpm MEMBER minRpm)
    Q_PROPERTY(double maxRpm MEMBER maxRpm)
    Q_PROPERTY(double airDensity MEMBER airDensity)
    Q_PROPERTY(double cdaM2 READ cdaM2)
public:
    QString vehicleName = QStringLiteral("Audi A6 C6 2.7 TDI Manual");
    double massKg = 1990;
    QString engineType = QStringLiteral("diesel"); // "petrol" in any case selects the petrol model
    QString powerUnit = QStringLiteral("CV");      // or "HP"
    QString torqueUnit = QStringLiteral("Nm");     // or "lb-ft"
    QString boostUnit = QStringLiteral("bar");     // or "psi"
    double cd = 0.28;
    double frontalAreaM2 = 2.26;
    double crr = 0.013;
    double drivetrainLossPct = 13;
    double rotationalInertia = 1.07;
    double gearKmhPer1000Rpm = 26.5; // fallback gear ratio
    double minRpm = 1600;            // a pull starts recording here
    double maxRpm = 4400;            // and stops here
    double airDensity = 1.225;       // kg/m³

    double cdaM2() const { return cd * frontalAreaM2; }
    bool operator==(const KLDynoParams &) const = default;
};

// One point of a power curve; its rpm is its identity in a list.
struct KLDynoPoint {
    Q_GADGET
    Q_PROPERTY(double rpm MEMBER rpm CONSTANT)
    Q_PROPERTY(double hp MEMBER hp CONSTANT)
    Q_PROPERTY(double kw MEMBER kw CONSTANT)
    Q_PROPERTY(double nm MEMBER nm CONSTANT)
    Q_PROPERTY(double speedKmh MEMBER speedKmh CONSTANT)
public:
    double rpm = 0;
    double hp = 0; // metric CV
    double kw = 0;
    double nm = 0;
    double speedKmh = 0; // fitted road speed
    bool operator==(const KLDynoPoint &) const = default;
};

// One saved pull.
struct KLDynoRun {
    Q_GADGET
    Q_PROPERTY(QString id READ idText CONSTANT)
    Q_PROPERTY(QDateTime date MEMBER date CONSTANT)
    Q_PROPERTY(QString mapLabel MEMBER mapLabel CONSTANT)
    Q_PROPERTY(double peakHp MEMBER peakHp CONSTANT)
    Q_PROPERTY(double peakHpRpm MEMBER peakHpRpm CONSTANT)
    Q_PROPERTY(double peakKw MEMBER peakKw CONSTANT)
    Q_PROPERTY(double peakNm MEMBER peakNm CONSTANT)
    Q_PROPERTY(double peakNmRpm MEMBER peakNmRpm CONSTANT)
    Q_PROPERTY(QList<KLDynoPoint> points MEMBER points CONSTANT)
public:
    QUuid id;
    QDateTime date;
    QString mapLabel;
    double peakHp = 0;
    double peakHpRpm = 0;
    double peakKw = 0; // at the peak-power point
    double peakNm = 0;
    double peakNmRpm = 0;
    QList<KLDynoPoint> points; // rising rpm

    QString idText() const { return id.toString(QUuid::WithoutBraces).toUpper(); }
    bool operator==(const KLDynoRun &) const = default;
};

// Where the dyno is: idle, armed (waiting for minRpm), recording (with its sample count), completed.
struct KLDynoState {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind CONSTANT)
    Q_PROPERTY(int sampleCount MEMBER sampleCount CONSTANT)
public:
    enum class Kind { idle, armed, recording, completed };
    Q_ENUM(Kind)

    Kind kind = Kind::idle;
    int sampleCount = 0; // meaningful while recording

    static KLDynoState idle() { return {}; }
    static KLDynoState armed() { return {Kind::armed, 0}; }
    static KLDynoState recording(int samples) { return {Kind::recording, samples}; }
    static KLDynoState completed() { return {Kind::completed, 0}; }

    bool operator==(const KLDynoState &other) const
    {
        return kind == other.kind && (kind != Kind::recording || sampleCount == other.sampleCount);
    }
};

Q_DECLARE_METATYPE(KLDynoParams)
Q_DECLARE_METATYPE(KLDynoPoint)
Q_DECLARE_METATYPE(KLDynoRun)
Q_DECLARE_METATYPE(KLDynoState)
