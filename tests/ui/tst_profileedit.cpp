// A screen edits the vehicle profile one field at a time, the way the profile sheet's fields do:
// each assignment reaches the store, which publishes and saves it.
#include "StoreFixture.h"
#include "store/AppStore.h"
#include "store/RecordsJson.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Kylith_UiPlugin)

class TestProfileEdit : public QObject
{
    Q_OBJECT

private slots:
    void fieldEditsFromQml()
    {
        QTemporaryDir dir;
        // The store saves into a settings file inside the temporary directory, which is removed
        // when the test ends.
        const KLAppStoreEnvironment env = kltest::offlineEnvironment(dir.filePath(QStringLiteral("settings.ini")));
        KLAppStore store(env);

        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The functions assign through store.dyno.dynoParams one field at a time, as a screen
        // would. shownPower is a binding that reads the live feature's unit and converted power.
        component.setData(R"(
            import QtQml
            import Kylith.Ui
            QtObject {
                required property AppStore store
                function setMass(kg) { store.dyno.dynoParams.massKg = kg }
                function setPowerUnit(unit) { store.dyno.dynoParams.powerUnit = unit }
                readonly property string shownPower: store.live.powerUnit + " " + store.live.displayPower(100).toFixed(5)
            })",
                          QUrl());
        // store is a required property, so it must be given at creation. The screen is declared
        // after the engine and so is destroyed before it.
        std::unique_ptr<QObject> screen(component.createWithInitialProperties({{"store", QVariant::fromValue(&store)}}));
        QVERIFY2(screen, qPrintable(component.errorString()));

        QSignalSpy changed(store.dyno(), &KLDynoFeature::dynoParamsChanged);
        // 1520 reaches the QML function as a JavaScript number.
        QVERIFY(QMetaObject::invokeMethod(screen.get(), "setMass", Q_ARG(QVariant, 1520)));
        // One field assignment makes exactly one dynoParamsChanged.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(store.dyno()->dynoParams().massKg, 1520.0);
        // A separate QSettings on the same file reads the saved bytes back, so the check covers
        // what was written, not only the store's memory.
        const auto saved = KLRecordsJson::readDynoParams(
            QSettings(env.settingsFile, QSettings::IniFormat).value(QStringLiteral("kl_live_dyno_params_v2_1990")).toByteArray());
        QVERIFY(saved);
        QCOMPARE(saved->massKg, 1520.0);

        // A binding that shows a converted figure follows a change of unit.
        QCOMPARE(screen->property("shownPower").toString(), QStringLiteral("CV 100.00000"));
        QVERIFY(QMetaObject::invokeMethod(screen.get(), "setPowerUnit", Q_ARG(QVariant, QStringLiteral("HP"))));
        // After the unit changes to HP, the same binding re-evaluates without being read again
        // from C++.
        QCOMPARE(screen->property("shownPower").toString(), QStringLiteral("HP 98.63201"));
    }
};

QTEST_MAIN(TestProfileEdit)
#include "tst_profileedit.moc"
