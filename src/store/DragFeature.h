#pragma once
#include "store/DragRecords.h"
#include "store/Feature.h"
#include "store/RecordListModel.h"
#include <QString>

// store.drag: the drag timer and its GPS speed source.
class KLDragFeature : public KLFeature
{
    Q_OBJECT
    Q_PROPERTY(KLDragState dragState READ dragState NOTIFY dragStateChanged)
    // the raw value of the chosen speed source ("GPS" or "OBD 010D")
    Q_PROPERTY(QString dragSource READ dragSourceRaw NOTIFY dragSourceChanged)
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

    const KLDragState &dragState() const { return m_dragState; }
    KLDragSource dragSource() const { return m_dragSource; }
    QString dragSourceRaw() const { return ::dragSourceRaw(m_dragSource); }
    const QList<KLDragRecord> &dragRecords() const { return m_dragRecords.items(); }
    KLRecordListModelBase *dragRecordsModel() { return &m_dragRecords; }

    double gpsSpeedKmh() const { return m_gpsSpeedKmh; }
    double gpsAccuracyM() const { return m_gpsAccuracyM; }
    double gpsHz() const { return m_gpsHz; }
    const QString &gpsStatusText() const { return m_gpsStatusText; }
    bool gpsAuthorized() const { return m_gpsAuthorized; }

signals:
    void dragStateChanged();
    void dragSourceChanged();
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
    void setDragRecords(const QList<KLDragRecord> &value) { m_dragRecords.replace(value); }

    void setGpsSpeedKmh(double value) { assign(m_gpsSpeedKmh, value, &KLDragFeature::gpsSpeedKmhChanged); }
    void setGpsAccuracyM(double value) { assign(m_gpsAccuracyM, value, &KLDragFeature::gpsAccuracyMChanged); }
    void setGpsHz(double value) { assign(m_gpsHz, value, &KLDragFeature::gpsHzChanged); }
    void setGpsStatusText(const QString &value) { assign(m_gpsStatusText, value, &KLDragFeature::gpsStatusTextChanged); }
    void setGpsAuthorized(bool value) { assign(m_gpsAuthorized, value, &KLDragFeature::gpsAuthorizedChanged); }

    KLDragState m_dragState;
    KLDragSource m_dragSource = KLDragSource::gps;
    KLRecordListModel<KLDragRecord> m_dragRecords;
    double m_gpsSpeedKmh = 0;
    double m_gpsAccuracyM = 99; // horizontal accuracy
    double m_gpsHz = 0; // update rate
    QString m_gpsStatusText = QStringLiteral("GPS Standby");
    bool m_gpsAuthorized = false; // permitted and running
};
