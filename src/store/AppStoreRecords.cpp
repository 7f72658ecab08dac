// The records kept across restarts: the vehicle profile, the saved pulls and the drag runs, each
// one JSON text in the preferences store.
#include "store/AppStore.h"

#include "store/RecordsJson.h"

#include <QSettings>

namespace {
const QString dynoParamsKey = QStringLiteral("kl_live_dyno_params_v2_1990");
const QString dynoRunsKey = QStringLiteral("kl_live_dyno_runs_v1");
const QString dragRecsKey = QStringLiteral("kl_live_drag_records_v1");
} // namespace

void KLAppStore::openSettings()
{
    if (m_environment.settingsFile.isEmpty())
        m_settings = std::make_unique<QSettings>();
    else
        m_settings = std::make_unique<QSettings>(m_environment.settingsFile, QSettings::IniFormat);
    m_dyno.m_editParams = [this](const KLDynoParams &params) { setDynoParams(params); };
}

std::optional<QByteArray> KLAppStore::storedRecord(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    // Stored as UTF-8 bytes; a text value (written by hand) is read the same way.
    if (value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    return value.toByteArray();
}

void KLAppStore::storeRecord(const QString &key, const std::optional<QByteArray> &json)
{
    // A record that does not encode leaves the value stored before.
    if (!json)
        return;
    m_settings->setValue(key, *json);
    m_settings->sync();
}

void KLAppStore::loadStoredRecords()
{
    if (const auto raw = storedRecord(dynoParamsKey)) {
        if (const auto params = KLRecordsJson::readDynoParams(*raw)) {
            m_dyno.setDynoParams(*params);
            // Written back at once, so a profile stored by an older version gets every field.
            saveDynoParams();
        }
    }
    // A list that does not read leaves its stored bytes alone; the next save replaces them.
    if (const auto raw = storedRecord(dynoRunsKey))
        if (const auto runs = KLRecordsJson::readDynoRuns(*raw))
            m_dyno.setSavedDynoRuns(*runs);
    if (const auto raw = storedRecord(dragRecsKey))
        if (const auto records = KLRecordsJson::readDragRecords(*raw))
            m_drag.setDragRecords(*records);
}

void KLAppStore::setDynoParams(const KLDynoParams &params)
{
    m_dyno.setDynoParams(params);
    saveDynoParams();
}

void KLAppStore::saveDynoParams()
{
    storeRecord(dynoParamsKey, KLRecordsJson::write(m_dyno.dynoParams()));
}

void KLAppStore::saveDynoRuns()
{
    storeRecord(dynoRunsKey, KLRecordsJson::write(m_dyno.savedDynoRuns()));
}

void KLAppStore::saveDragRecords()
{
    storeRecord(dragRecsKey, KLRecordsJson::write(m_drag.dragRecords()));
}
