#pragma once
#include "store/DynoRecords.h"
#include "store/Feature.h"
#include "store/RecordListModel.h"

#include <functional>

// store.dyno: the road dyno: its profile, the pull being recorded and the saved runs.
class KLDynoFeature : public KLFeature
{
    Q_OBJECT
    // The vehicle profile; screens write it field by field through the store, which saves each edit.
    Q_PROPERTY(KLDynoParams dynoParams READ dynoParams WRITE editDynoParams NOTIFY dynoParamsChanged)
    Q_PROPERTY(KLDynoState dynoState READ dynoState NOTIFY dynoStateChanged)
    // Saved pulls, newest first.
    Q_PROPERTY(KLRecordListModelBase *savedDynoRuns READ savedDynoRunsModel CONSTANT)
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

signals:
    void dynoParamsChanged();
    void dynoStateChanged();

private:
    friend class KLAppStore;
    friend struct KLFeatureTestAccess;

    void setDynoParams(const KLDynoParams &value) { assign(m_dynoParams, value, &KLDynoFeature::dynoParamsChanged); }
    void setDynoState(const KLDynoState &value) { assign(m_dynoState, value, &KLDynoFeature::dynoStateChanged); }
    void setSavedDynoRuns(const QList<KLDynoRun> &value) { m_savedDynoRuns.replace(value); }

    std::function<void(const KLDynoParams &)> m_editParams;
    KLDynoParams m_dynoParams;
    KLDynoState m_dynoState;
    KLRecordListModel<KLDynoRun> m_savedDynoRuns;
};
