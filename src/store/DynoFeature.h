#pragma once
#include "store/DynoCurve.h"
#include "store/DynoRecords.h"
#include "store/Feature.h"
#include "store/RecordListModel.h"

#include <QDateTime>
#include <QVariant>

#include <functional>
#include <optional>

// store.dyno: the road dyno: its profile, the pull being recorded (with its raw samples) and the
// saved runs.
class KLDynoFeature : public KLFeature
{
    Q_OBJECT
    // The vehicle profile; screens write it field by field through the store, which saves each edit.
    Q_PROPERTY(KLDynoParams dynoParams READ dynoParams WRITE editDynoParams NOTIFY dynoParamsChanged)
    Q_PROPERTY(KLDynoState dynoState READ dynoState NOTIFY dynoStateChanged)
    // Saved pulls, newest first.
    Q_PROPERTY(KLRecordListModelBase *savedDynoRuns READ savedDynoRunsModel CONSTANT)
    // The curve of the current pull, or of a saved one opened on the screen; rising rpm.
    Q_PROPERTY(QList<KLDynoPoint> currentDynoPoints READ currentDynoPoints NOTIFY currentDynoPointsChanged)
    Q_PROPERTY(double peakDynoHp READ peakDynoHp NOTIFY peakDynoHpChanged)
    Q_PROPERTY(double peakDynoKw READ peakDynoKw NOTIFY peakDynoKwChanged) // at the peak-power point
    Q_PROPERTY(double peakDynoNm READ peakDynoNm NOTIFY peakDynoNmChanged)
    Q_PROPERTY(double peakDynoHpRpm READ peakDynoHpRpm NOTIFY peakDynoHpRpmChanged)
    Q_PROPERTY(double peakDynoNmRpm READ peakDynoNmRpm NOTIFY peakDynoNmRpmChanged)
    // The saved pull drawn beside the current one; null in QML when none is chosen.
    Q_PROPERTY(QVariant compareDynoRun READ compareDynoRunVariant NOTIFY compareDynoRunChanged)
public:
    using KLFeature::KLFeature;

    static constexpr qsizetype savedRunsLimit = 20;

    const KLDynoParams &dynoParams() const { return m_dynoParams; }
    // A screen's edit (QML writes the whole profile back for one field): the store publishes and
    // saves it.
    void editDynoParams(const KLDynoParams &value)
    {
        if (m_editParams)
            m_editParams(value);
        else
            setDynoParams(value);
    }
    const KLDynoState &dynoState() const { return m_dynoState; }
    const QList<KLDynoRun> &savedDynoRuns() const { return m_savedDynoRuns.items(); }
    KLRecordListModelBase *savedDynoRunsModel() { return &m_savedDynoRuns; }
    const QList<KLDynoPoint> &currentDynoPoints() const { return m_currentDynoPoints; }
    double peakDynoHp() const { return m_peakDynoHp; }
    double peakDynoKw() const { return m_peakDynoKw; }
    double peakDynoNm() const { return m_peakDynoNm; }
    double peakDynoHpRpm() const { return m_peakDynoHpRpm; }
    double peakDynoNmRpm() const { return m_peakDynoNmRpm; }
    const std::optional<KLDynoRun> &compareDynoRun() const { return m_compareDynoRun; }
    QVariant compareDynoRunVariant() const
    {
        return m_compareDynoRun ? QVariant::fromValue(*m_compareDynoRun) : QVariant::fromValue(nullptr);
    }

    // ---- the pull (the store calls these) ----
    // Arms a new pull: the last pull's samples, curve and peak values go. The pull's gear is the
    // learnt one when there is one, else the profile's.
    void armPull(std::optional<double> learntGearKmhPer1000Rpm);
    // Back to idle. The peaks' rpm, the pull's gear and the highest rpm stay: the screen keeps
    // showing where the last peaks were.
    void resetPull();
    // One OBD speed sample of the poll loop: recording starts at the profile's lower rpm and
    // 20 km/h. True when the sample ends the pull being recorded (the top of the window, or the
    // rpm falling away: a lift or a shift); the store then computes it.
    bool takeSample(const QDateTime &t, double speedKmh, double rpm);
    enum class PullEnd { tooShort, noAcceleration, curve };
    // Fits the recorded samples and learns the pull's gear from them; publishes the curve and its
    // peaks, or goes idle when the pull is too short to fit or shows no positive acceleration.
    PullEnd computeCurveFromRawSamples();
    // km/h per 1000 rpm: as armed, then as the last fit measured it.
    double pullGearKmhPer1000Rpm() const { return m_pullGearRatio; }
    // Keeps the published curve as a saved run (newest first, the newest savedRunsLimit) and
    // completes the pull.
    KLDynoRun completePull(const QDateTime &date, const QString &mapLabel);
    // Shows a saved pull's curve and peaks as the current ones (unknown id: nothing).
    void showSavedRun(const QString &id);
    // Chooses the saved pull drawn for comparison; an unknown or empty id clears it.
    void chooseCompareRun(const QString &id);

signals:
    void dynoParamsChanged();
    void dynoStateChanged();
    void currentDynoPointsChanged();
    void peakDynoHpChanged();
    void peakDynoKwChanged();
    void peakDynoNmChanged();
    void peakDynoHpRpmChanged();
    void peakDynoNmRpmChanged();
    void compareDynoRunChanged();

private:
    friend class KLAppStore;
    friend struct KLFeatureTestAccess;

    void setDynoParams(const KLDynoParams &value) { assign(m_dynoParams, value, &KLDynoFeature::dynoParamsChanged); }
    void setDynoState(const KLDynoState &value) { assign(m_dynoState, value, &KLDynoFeature::dynoStateChanged); }
    void setSavedDynoRuns(const QList<KLDynoRun> &value) { m_savedDynoRuns.replace(value); }
    void setCurrentDynoPoints(const QList<KLDynoPoint> &value) { assign(m_currentDynoPoints, value, &KLDynoFeature::currentDynoPointsChanged); }
    void setPeakDynoHp(double value) { assign(m_peakDynoHp, value, &KLDynoFeature::peakDynoHpChanged); }
    void setPeakDynoKw(double value) { assign(m_peakDynoKw, value, &KLDynoFeature::peakDynoKwChanged); }
    void setPeakDynoNm(double value) { assign(m_peakDynoNm, value, &KLDynoFeature::peakDynoNmChanged); }
    void setPeakDynoHpRpm(double value) { assign(m_peakDynoHpRpm, value, &KLDynoFeature::peakDynoHpRpmChanged); }
    void setPeakDynoNmRpm(double value) { assign(m_peakDynoNmRpm, value, &KLDynoFeature::peakDynoNmRpmChanged); }
    void setCompareDynoRun(const std::optional<KLDynoRun> &value) { assign(m_compareDynoRun, value, &KLDynoFeature::compareDynoRunChanged); }

    std::function<void(const KLDynoParams &)> m_editParams;
    KLDynoParams m_dynoParams;
    KLDynoState m_dynoState;
    KLRecordListModel<KLDynoRun> m_savedDynoRuns;
    QList<KLDynoPoint> m_currentDynoPoints;
    double m_peakDynoHp = 0;   // CV
    double m_peakDynoKw = 0;
    double m_peakDynoNm = 0;
    double m_peakDynoHpRpm = 0;
    double m_peakDynoNmRpm = 0;
    std::optional<KLDynoRun> m_compareDynoRun;

    QList<KLDynoRawSample> m_rawSamples; // the current pull, in recording order
    double m_peakRpmSeen = 0;
    double m_pullGearRatio = 26.5;
};
