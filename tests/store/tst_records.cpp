// The records kept across restarts: their JSON form, and how the store loads and saves them.
#include "StoreFixture.h"
#include "ManualClock.h"
#include "store/AppStore.h"
#include "store/RecordsJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cmath>

namespace J = KLRecordsJson;

namespace {
// These are the three preferences keys the tests seed and inspect in the INI file; the later tests
// show that the store reads and writes under these exact names.
const QString paramsKey = QStringLiteral("kl_live_dyno_params_v2_1990");
const QString runsKey = QStringLiteral("kl_live_dyno_runs_v1");
const QString dragKey = QStringLiteral("kl_live_drag_records_v1");

// A complete run with one point. Its upper-case id and whole-second date are checked on reading,
// and the failing rows derive their variants by deleting or swapping text in it, so each replaced
// fragment must stay present verbatim.
const char *runJson = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","date":10,"mapLabel":"MAP 3",)"
                      R"("peakHp":210.5,"peakHpRpm":3900,"peakKw":154.8,"peakNm":520,"peakNmRpm":2400,)"
                      R"("points":[{"rpm":2000,"hp":120,"kw":88.3,"nm":430,"speedKmh":60}]})";
// A complete drag record with a lower-case id, a negative fractional date and non-ASCII labels;
// edited copies of it supply the drag failure rows.
const char *dragJson = R"({"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","date":-3.5,"discipline":"0–100 km/h",)"
                       R"("source":"GPS","mapLabel":"🔒 MAP 5 · IMMO","elapsedSec":7.25,"peakG":0.61,"distanceM":118})";

KLDragRecord sampleDragRecord()
{
    KLDragRecord r;
    r.id = QUuid::createUuid();
    r.date = J::referenceDate().addMSecs(812345678250);
    r.discipline = QStringLiteral("0–100 km/h");
    r.source = QStringLiteral("OBD 010D");
    r.mapLabel = QStringLiteral("🔒 MAP 5 · IMMO");
    r.elapsedSec = 6.98;
    r.peakG = 0.74;
    r.distanceM = 104.2;
    return r;
}
} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // The current test function's INI path inside the shared temporary directory; init sets it
    // before each test.
    QString file;

    // A store on a preferences file seeded with `seed` (key -> JSON text).
    std::unique_ptr<KLAppStore> makeStore(const QHash<QString, QByteArray> &seed = {})
    {
        {
            // The settings object lives in its own block, so it is destroyed and its values
            // flushed to the file before the store opens the same file.
            QSettings settings(file, QSettings::IniFormat);
            for (auto it = seed.begin(); it != seed.end(); ++it)
                settings.setValue(it.key(), it.value());
        }
        KLAppStoreEnvironment env = kltest::offlineEnvironment(file);
        // Each store gets its own KLManualClock in place of the environment's clock.
        env.clock = std::make_shared<KLManualClock>();
        return std::make_unique<KLAppStore>(env);
    }
    // Opens a fresh settings object on each call, so it sees what has reached the file.
    QVariant stored(const QString &key) { return QSettings(file, QSettings::IniFormat).value(key); }

private slots:
    void init()
    {
        // Each test function gets its own file, removed up front, so a file left by an earlier run
        // never seeds a store with stale records.
        file = dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + QStringLiteral(".ini"));
        QFile::remove(file);
    }

    void readers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        const QByteArray run(runJson);
        const QByteArray drag(dragJson);
        // The profile reader tolerates an empty object and null or unknown members, but rejects a
        // member of the wrong JSON type and any top level other than an object.
        QTest::newRow("params: empty object") << "params" << QByteArray("{}") << true;
        QTest::newRow("params: null member") << "params" << QByteArray(R"({"massKg":null})") << true;
        QTest::newRow("params: unknown member") << "params" << QByteArray(R"({"colour":"red"})") << true;
        QTest::newRow("params: string for a number") << "params" << QByteArray(R"({"cd":"0.3"})") << false;
        QTest::newRow("params: number for a string") << "params" << QByteArray(R"({"powerUnit":1})") << false;
        QTest::newRow("params: bool for a number") << "params" << QByteArray(R"({"massKg":true})") << false;
        QTest::newRow("params: top-level array") << "params" << QByteArray(R"([{"massKg":1500}])") << false;
        QTest::newRow("params: not JSON") << "params" << QByteArray("massKg=1500") << false;
        // The run reader is all-or-nothing: one missing or null member in any run or point, or a
        // date given as text, makes the whole list unreadable.
        QTest::newRow("runs: one") << "runs" << "[" + run + "]" << true;
        QTest::newRow("runs: empty") << "runs" << QByteArray("[]") << true;
        QTest::newRow("runs: object at top") << "runs" << run << false;
        // The first run is valid, yet the list still fails because the second lacks peakKw.
        QTest::newRow("runs: one lacks peakKw") << "runs" << "[" + run + "," + QByteArray(run).replace("\"peakKw\":154.8,", "") + "]" << false;
        QTest::newRow("runs: null member") << "runs" << "[" + QByteArray(run).replace("\"MAP 3\"", "null") + "]" << false;
        QTest::newRow("runs: point lacks nm") << "runs" << "[" + QByteArray(run).replace("\"nm\":430,", "") + "]" << false;
        QTest::newRow("runs: date as text") << "runs" << "[" + QByteArray(run).replace("\"date\":10", "\"date\":\"10\"") + "]" << false;
        // Drag ids are accepted in lower case, but only in the plain hyphenated hex form; braces,
        // missing hyphens or a non-hex digit fail.
        QTest::newRow("drag: one, lower-case id") << "drag" << "[" + drag + "]" << true;
        QTest::newRow("drag: braced id") << "drag" << "[" + QByteArray(drag).replace("\"6f96", "\"{6f96").replace("64ff\"", "64ff}\"") + "]" << false;
        QTest::newRow("drag: id without hyphens") << "drag" << "[" + QByteArray(drag).replace("6f9619ff-8b86-d011-b42d-00c04fc964ff", "6f9619ff8b86d011b42d00c04fc964ff") + "]" << false;
        QTest::newRow("drag: id not hex") << "drag" << "[" + QByteArray(drag).replace("6f9619ff-", "6g9619ff-") + "]" << false;
        // A date of 1e300 seconds cannot become a date-time, so the list is rejected.
        QTest::newRow("drag: date beyond any calendar") << "drag" << "[" + QByteArray(drag).replace("-3.5", "1e300") + "]" << false;
        // A non-object element after a valid one still fails the whole list.
        QTest::newRow("drag: element not an object") << "drag" << "[" + drag + ",3]" << false;
    }
    // Sends each row to the reader its kind names and checks only whether a value came back.
    void readers()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        if (kind == QLatin1String("params"))
            QCOMPARE(J::readDynoParams(json).has_value(), ok);
        else if (kind == QLatin1String("runs"))
            QCOMPARE(J::readDynoRuns(json).has_value(), ok);
        else
            QCOMPARE(J::readDragRecords(json).has_value(), ok);
    }

    void valuesAndRoundTrip()
    {
        const auto runs = J::readDynoRuns("[" + QByteArray(runJson) + "]");
        QVERIFY(runs);
        const KLDynoRun &run = runs->first();
        // Dates are seconds after the reference date: 10 reads as 2001-01-01 00:00:10 UTC.
        QCOMPARE(run.date, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10), QTimeZone::utc()));
        // The stored upper-case id reads back unchanged; the drag record below shows a lower-case
        // one coming back upper-case too.
        QCOMPARE(run.idText(), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        QCOMPARE(run.points.size(), 1);
        QCOMPARE(run.points.first().kw, 88.3);
        // Writing and then reading yields an equal list, so no field is lost or rounded on the
        // way.
        QCOMPARE(J::readDynoRuns(*J::write(*runs)), runs);
        // A whole date is written without a fraction.
        QVERIFY(J::write(*runs)->contains("\"date\":10,"));

        const auto drag = J::readDragRecords("[" + QByteArray(dragJson) + "]");
        QVERIFY(drag);
        // -3.5 s becomes -3500 ms, so fractional and negative dates both survive reading.
        QCOMPARE(drag->first().date, J::referenceDate().addMSecs(-3500));
        QCOMPARE(drag->first().idText(), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

        // The en dash, the middle dot and the lock symbol travel as their UTF-8 bytes.
        const KLDragRecord record = sampleDragRecord();
        const auto bytes = J::write(QList<KLDragRecord>{record});
        QVERIFY(bytes);
        QVERIFY(bytes->contains(QStringLiteral("\"0–100 km/h\"").toUtf8()));
        QVERIFY(bytes->contains("\"\xF0\x9F\x94\x92 MAP 5 \xC2\xB7 IMMO\""));
        // The id is written in its idText form.
        QVERIFY(bytes->contains(record.idText().toLatin1()));
        QVERIFY(!bytes->contains(' ' + record.idText().toLower().toLatin1()));
        // The round trip keeps the quarter-second date and the non-ASCII labels.
        QCOMPARE(J::readDragRecords(*bytes), QList<KLDragRecord>{record});
        // The output is compact, with no newline anywhere.
        QVERIFY(!bytes->contains('\n'));
    }

    void nonFiniteDoesNotEncode()
    {
        // NaN, +infinity and -infinity are each tried in turn, and every writer must refuse them,
        // since JSON has no form for these values.
        for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
            KLDynoParams p;
            p.airDensity = bad;
            QVERIFY(!J::write(p));
            KLDragRecord r = sampleDragRecord();
            r.peakG = bad;
            // One bad record among good ones is enough to make the whole list fail.
            QVERIFY(!J::write(QList<KLDragRecord>{sampleDragRecord(), r}));
            KLDynoRun run = *J::readDynoRuns("[" + QByteArray(runJson) + "]")->begin();
            run.points.first().hp = bad;
            // A bad value inside one of a run's points also fails the write.
            QVERIFY(!J::write(QList<KLDynoRun>{run}));
        }
        // A run whose date was never set cannot be encoded either.
        KLDynoRun undated;
        undated.id = QUuid::createUuid();
        QVERIFY(!J::write(QList<KLDynoRun>{undated}));
    }

    // ---- the store ----

    void startWithNothingStoredWritesNothing()
    {
        auto store = makeStore();
        QCOMPARE(store->dyno()->dynoParams(), KLDynoParams());
        QVERIFY(store->dyno()->savedDynoRuns().isEmpty());
        QVERIFY(store->drag()->dragRecords().isEmpty());
        store.reset();
        // Once the store is destroyed the file is still empty: loading defaults for missing keys
        // writes nothing back.
        QVERIFY(QSettings(file, QSettings::IniFormat).allKeys().isEmpty());
    }

    void profileWithOneMemberIsCompletedAndWrittenBack()
    {
        // Only one member is stored; the reader fills in the rest with defaults.
        auto store = makeStore({{paramsKey, R"({"massKg":1500})"}});
        KLDynoParams expected;
        expected.massKg = 1500;
        QCOMPARE(store->dyno()->dynoParams(), expected);
        const QJsonObject written = QJsonDocument::fromJson(stored(paramsKey).toByteArray()).object();
        // The store writes the completed profile straight back, so the file now holds 15 members,
        // the defaults included.
        QCOMPARE(written.size(), 15);
        QCOMPARE(written.value(QLatin1String("massKg")).toDouble(), 1500.0);
        QCOMPARE(written.value(QLatin1String("vehicleName")).toString(), expected.vehicleName);
    }

    void badRecordsAreIgnoredAndLeftStored()
    {
        // The profile has a wrongly typed cd and the second run lacks peakKw, so both readers
        // fail, while the drag list is valid.
        const QByteArray badParams = R"({"cd":"0.3","massKg":1500})";
        const QByteArray badRuns = "[" + QByteArray(runJson) + "," + QByteArray(runJson).replace("\"peakKw\":154.8,", "") + "]";
        const QByteArray goodDrag = "[" + QByteArray(dragJson) + "]";
        auto store = makeStore({{paramsKey, badParams}, {runsKey, badRuns}, {dragKey, goodDrag}});
        // A record that fails to read falls back to the default profile and to an empty run list.
        QCOMPARE(store->dyno()->dynoParams(), KLDynoParams());
        QVERIFY(store->dyno()->savedDynoRuns().isEmpty());
        QCOMPARE(store->drag()->dragRecords().size(), 1);
        QCOMPARE(store->drag()->dragRecords().first().mapLabel, QStringLiteral("🔒 MAP 5 · IMMO"));
        // The unreadable texts stay in the file as they were, not overwritten with defaults.
        QCOMPARE(stored(paramsKey).toByteArray(), badParams);
        QCOMPARE(stored(runsKey).toByteArray(), badRuns);
        // Only the profile is written back after loading.
        QCOMPARE(stored(dragKey).toByteArray(), goodDrag);
    }

    // A screen edits one field: QML reads the profile, changes the field and writes it back.
    void eachEditIsPublishedAndSaved()
    {
        auto store = makeStore();
        KLDynoFeature *dyno = store->dyno();
        QSignalSpy changed(dyno, &KLDynoFeature::dynoParamsChanged);
        // The property is looked up by name, so reads and writes go through the meta-object path
        // QML uses rather than the C++ getter.
        const QMetaProperty property = dyno->metaObject()->property(dyno->metaObject()->indexOfProperty("dynoParams"));
        // Each edit reads, modifies and writes back the whole profile value, as a screen changing
        // one field does.
        auto edit = [&](auto change) {
            KLDynoParams p = property.read(dyno).value<KLDynoParams>();
            change(p);
            QVERIFY(property.write(dyno, QVariant::fromValue(p)));
        };

        edit([](KLDynoParams &p) { p.massKg = 1710; });
        // One write gives one change signal, and the saved text already holds the new mass.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(dyno->dynoParams().massKg, 1710.0);
        QCOMPARE(J::readDynoParams(stored(paramsKey).toByteArray())->massKg, 1710.0);

        edit([](KLDynoParams &p) { p.vehicleName = QStringLiteral("Golf · 2.0 TDI – Stage 1"); });
        QCOMPARE(changed.count(), 2);
        QCOMPARE(J::readDynoParams(stored(paramsKey).toByteArray())->vehicleName, QStringLiteral("Golf · 2.0 TDI – Stage 1"));

        // A value that would not encode is published but not saved: the stored profile stays.
        const QByteArray before = stored(paramsKey).toByteArray();
        // NaN cannot be encoded, so the new value is published while the file keeps the previous
        // text.
        edit([](KLDynoParams &p) { p.massKg = std::nan(""); });
        QVERIFY(std::isnan(dyno->dynoParams().massKg));
        QCOMPARE(stored(paramsKey).toByteArray(), before);

        // A restart reads the last saved profile.
        store.reset();
        // The new store reads the file and gets 1710 and the name, not NaN.
        store = makeStore();
        QCOMPARE(store->dyno()->dynoParams().massKg, 1710.0);
        QCOMPARE(store->dyno()->dynoParams().vehicleName, QStringLiteral("Golf · 2.0 TDI – Stage 1"));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
