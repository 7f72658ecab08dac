#pragma once
#include "store/DragRecords.h"
#include "store/DragTimer.h"
#include "store/Feature.h"
#include "store/RecordListModel.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// store.drag: the drag timer and its GPS speed source.
class KLDragFeature : public KLFeature
{
    Q_OBJECT
    Q_PROPERTY(KLDragState dragState READ dragState NOTIFY dragStateChanged)
    // the raw value of the chosen discipline ("0–100 km/h", "100–200 km/h", "Rolling")
    Q_PROPERTY(QString dragDiscipline READ dragDisciplineRaw NOTIFY dragDisciplineChanged)
    // the raw value of the chosen speed source ("GPS" or "OBD 010D")
    Q_PROPERTY(QString dragSource READ dragSourceRaw NOTIFY dragSourceChanged)
    // Every discipline and source by raw value, in the order the screen offers them.
    Q_PROPERTY(QStringList disciplines READ disciplines CONSTANT)
    Q_PROPERTY(QStringList sources READ sources CONSTANT)
    Q_PROPERTY(bool rollingChosen READ rollingChosen NOTIFY dragDisciplineChanged)
    Q_PROPERTY(bool gpsChosen READ gpsChosen NOTIFY dragSourceChanged)
    Q_PROPERTY(double rollingStartKmh READ rollingStartKmh NOTIFY rollingStartKmhChanged)
    Q_PROPERTY(double rollingEndKmh READ rollingEndKmh NOTIFY rollingEndKmhChanged)
    // The timed range of the chosen discipline.
    Q_PROPERTY(double dragTargetStartKmh READ dragTargetStartKmh NOTIFY dragTargetRangeChanged)
    Q_PROPERTY(double dragTargetEndKmh READ dragTargetEndKmh NOTIFY dragTargetRangeChanged)
    Q_PROPERTY(QString dragTargetLabel READ dragTargetLabel NOTIFY dragTargetRangeChanged)
    // The speed of the chosen source: the poll loop's for OBD, else the GPS one.
    Q_PROPERTY(double currentDragSpeedKmh READ currentDragSpeedKmh NOTIFY currentDragSpeedKmhChanged)
    Q_PROPERTY(double dragElapsedSec READ dragElapsedSec NOTIFY dragElapsedSecChanged)
    Q_PROPERTY(double dragPeakG READ dragPeakG NOTIFY dragPeakGChanged)
    Q_PROPERTY(double dragDistanceM READ dragDistanceM NOTIFY dragDistanceMChanged)
    // Saved runs, fastest first.
    Q_PROPERTY(KLRecordListModelBase *dragRecords READ dragRecordsModel CONSTANT)
    Q_PROPERTY(double gpsSpeedKmh READ gpsSpeedKmh NOTIFY gpsSpeedKmhChanged)
    Q_PROPERTY(double gpsAccuracyM READ gpsAccuracyM NOTIFY gpsAccuracyMChanged)
    Q_PROPERTY(double gpsHz READ gpsHz NOTIFY gpsHzChanged)
    Q_PROPERTY(QString gpsStatusText READ gpsStatusText NOTIFY gpsStatusTextChanged)
    Q_PROPERTY(bool gpsAuthorized READ gpsAuthorized NOTIFY gpsAuthorizedChanged)
public:
    using KLFeature::KLFeature;

    static constexpr qsizetype recordsLimit = 30;

    struct Range {
        double startKmh;
        double endKmh;
        QString label;
    };
    // The range of a discipline; a rolling run takes the chosen speeds, whole in its label.
    static Range targetRange(KLDragDiscipline discipline, double rollingStartKmh, double rollingEndKmh);

    const KLDragState &dragState() const { return m_dragState; }
    KLDragDiscipline dragDiscipline() const { return m_dragDiscipline; }
    QString dragDisciplineRaw() const { return ::dragDisciplineRaw(m_dragDiscipline); }
    static QStringList disciplines();
    static QStringList sources();
    bool rollingChosen() const { return m_dragDiscipline == KLDragDiscipline::rolling; }
    bool gpsChosen() const { return m_dragSource == KLDragSource::gps; }
    double rollingStartKmh() const { return m_rollingStartKmh; }
    double rollingEndKmh() const { return m_rollingEndKmh; }
    Range dragTargetRange() const { return targetRange(m_dragDiscipline, m_rollingStartKmh, m_rollingEndKmh); }
    double dragTargetStartKmh() const { return dragTargetRange().startKmh; }
    double dragTargetEndKmh() const { return dragTargetRange().endKmh; }
    QString dragTargetLabel() const { return dragTargetRange().label; }
    double currentDragSpeedKmh() const { return m_currentDragSpeedKmh; }
    double dragElapsedSec() const { return m_dragElapsedSec; }
    double dragPeakG() const { return m_dragPeakG; }
    double dragDistanceM() const { return m_dragDistanceM; }
    KLDragSource dragSource() const { return m_dragSource; }
    QString dragSourceRaw() const { return ::dragSourceRaw(m_dragSource); }
    const QList<KLDragRecord> &dragRecords() const { return m_dragRecords.items(); }
    KLRecordListModelBase *dragRecordsModel() { return &m_dragRecords; }

    double gpsSpeedKmh() const { return m_gpsSpeedKmh; }
    double gpsAccuracyM() const { return m_gpsAccuracyM; }
    double gpsHz() const { return m_gpsHz; }
    const QString &gpsStatusText() const { return m_gpsStatusText; }
    bool gpsAuthorized() const { return m_gpsAuthorized; }

    // ---- the timer (the store calls these) ----
    // How recent a sample of the chosen source must be to vouch for a standstill at arming.
    static constexpr qint64 standstillFreshMs = 1500;
    // Arms the timer for the chosen range. A standing start is confirmed at once only when the
    // current speed is a recent standstill sample of the chosen source; obdSampleAt is when the
    // poll loop last decoded a speed.
    void armTimer(const QDateTime &obdSampleAt, const QDateTime &now);
    void resetTimer();
    // A GPS fix, received at `receivedAt` on the store's clock; it reaches the timer when GPS is
    // the chosen source. Returns what the timer made of it.
    KLDragTimer::Event takeGpsFix(double speedKmh, double accuracyM, double rateHz, double timestamp,
                                  const QDateTime &receivedAt);
    // A speed of the poll loop; it reaches the timer when OBD is the chosen source.
    KLDragTimer::Event takeObdSpeed(const QDateTime &t, double speedKmh);
    // The current speed of the chosen source, given the poll loop's.
    void updateCurrentSpeed(double obdSpeedKmh);
    // Adds the run the timer just finished to the records (fastest first, within recordsLimit).
    KLDragRecord recordFinishedRun(const QDateTime &date, const QString &mapLabel);

signals:
    void dragStateChanged();
    void dragDisciplineChanged();
    void dragSourceChanged();
    void rollingStartKmhChanged();
    void rollingEndKmhChanged();
    void dragTargetRangeChanged();
    void currentDragSpeedKmhChanged();
    void dragElapsedSecChanged();
    void dragPeakGChanged();
    void dragDistanceMChanged();
    void gpsSpeedKmhChanged();
    void gpsAccuracyMChanged();
    void gpsHzChanged();
    void gpsStatusTextChanged();
    void gpsAuthorizedChanged();

private:
    friend class KLAppStore;
    friend struct KLFeatureTestAccess;

    void setDragState(const KLDragState &value) { assign(m_dragState, value, &KLDragFeature::dragStateChanged); }
    void setDragSource(KLDragSource value) { assign(m_dragSource, value, &KLDragFeature::dragSourceChanged); }
    void setDragDiscipline(KLDragDiscipline value)
    {
        if (value == m_dragDiscipline)
            return;
        m_dragDiscipline = value;
        emit dragDisciplineChanged();
        emit dragTargetRangeChanged();
    }
    void setRollingStartKmh(double value)
    {
        if (value == m_rollingStartKmh)
            return;
        m_rollingStartKmh = value;
        emit rollingStartKmhChanged();
        emit dragTargetRangeChanged();
    }
    void setRollingEndKmh(double value)
    {
        if (value == m_rollingEndKmh)
            return;
        m_rollingEndKmh = value;
        emit rollingEndKmhChanged();
        emit dragTargetRangeChanged();
    }
    void setCurrentDragSpeedKmh(double value) { assign(m_currentDragSpeedKmh, value, &KLDragFeature::currentDragSpeedKmhChanged); }
    void setDragElapsedSec(double value) { assign(m_dragElapsedSec, value, &KLDragFeature::dragElapsedSecChanged); }
    void setDragPeakG(double value) { assign(m_dragPeakG, value, &KLDragFeature::dragPeakGChanged); }
    void setDragDistanceM(double value) { assign(m_dragDistanceM, value, &KLDragFeature::dragDistanceMChanged); }
    void setDragRecords(const QList<KLDragRecord> &value) { m_dragRecords.replace(value); }

    void setGpsSpeedKmh(double value) { assign(m_gpsSpeedKmh, value, &KLDragFeature::gpsSpeedKmhChanged); }
    void setGpsAccuracyM(double value) { assign(m_gpsAccuracyM, value, &KLDragFeature::gpsAccuracyMChanged); }
    void setGpsHz(double value) { assign(m_gpsHz, value, &KLDragFeature::gpsHzChanged); }
    void setGpsStatusText(const QString &value) { assign(m_gpsStatusText, value, &KLDragFeature::gpsStatusTextChanged); }
    void setGpsAuthorized(bool value) { assign(m_gpsAuthorized, value, &KLDragFeature::gpsAuthorizedChanged); }

    KLDragTimer::Event feedTimer(double speedKmh, double timestamp);
    void publishTimer();
    bool speedIsFresh(const QDateTime &obdSampleAt, const QDateTime &now) const;

    KLDragState m_dragState;
    KLDragDiscipline m_dragDiscipline = KLDragDiscipline::zeroTo100;
    KLDragSource m_dragSource = KLDragSource::gps;
    double m_rollingStartKmh = 60;
    double m_rollingEndKmh = 130;
    double m_currentDragSpeedKmh = 0;
    double m_dragElapsedSec = 0; // running or final time
    double m_dragPeakG = 0;
    double m_dragDistanceM = 0;
    KLRecordListModel<KLDragRecord> m_dragRecords;
    double m_gpsSpeedKmh = 0;
    double m_gpsAccuracyM = 99; // horizontal accuracy
    double m_gpsHz = 0; // update rate
    QString m_gpsStatusText = QStringLiteral("GPS Standby");
    bool m_gpsAuthorized = false; // permitted and running

    KLDragTimer m_timer;
    QDateTime m_lastGpsFixAt; // when the last fix arrived, on the store's clock
};
