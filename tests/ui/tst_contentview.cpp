// The window opens on the store, with the Theme singleton, without a QML warning, and what
// qmllint was told about the registered types holds at run time.
#include "StoreFixture.h"
#include "store/AppStore.h"
#include "theme/Theme.h"
#include "theme/ThemeObject.h"
#include "ui/ContentViewLoader.h"
#include "ui/UiSupport.h"

#include <QTemporaryDir>
#include <QFontDatabase>
#include <QRawFont>

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Links the statically built Kylith.Ui module into the test so the content view's imports resolve.
Q_IMPORT_QML_PLUGIN(Kylith_UiPlugin)

namespace {
// The store on a fake Bluetooth, and the window loaded on it; collects every QML warning.
struct OpenWindow {
    // In this order, so that the engine goes first and the store it shows last.
    QTemporaryDir settingsDir; // the test never touches the user's preferences
    // Built in the constructor on an offline environment whose settings file lives in settingsDir,
    // which already exists by then.
    std::unique_ptr<KLAppStore> store;
    // Every warning text the engine reports while this object lives, filled by the handler
    // connected in the constructor.
    QStringList warnings;
    QQmlApplicationEngine engine;
    // Stays nullptr when the content view fails to load, so each test verifies it before going on.
    QQuickWindow *window = nullptr;

    OpenWindow()
    {
        const KLAppStoreEnvironment env = kltest::offlineEnvironment(settingsDir.filePath(QStringLiteral("settings.ini")));
        store = std::make_unique<KLAppStore>(env);
        // Connected before loading, so warnings raised during the first load are collected too.
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const auto &w : list)
                warnings << w.toString();
        });
        if (klLoadContentView(engine, *store))
            window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    }
};
} // namespace

class TestContentView : public QObject
{
    Q_OBJECT
private slots:
    void opensOnTheStore()
    {
        OpenWindow w;
        QVERIFY(w.window);
        // The window's store property must point to this very store.
        QCOMPARE(w.window->property("store").value<KLAppStore *>(), w.store.get());
        QCOMPARE(w.window->color(), KLTheme::canvas());
        // qmlTypeId gives −1 for an unregistered type.
        const int themeType = qmlTypeId("Kylith.Ui", 1, 0, "Theme");
        QVERIFY(themeType >= 0);
        QVERIFY(w.engine.singletonInstance<KLThemeObject *>(themeType));
        // Once the window is exposed, switching to the faults tab and processing events lets that
        // screen load, so its warnings are caught as well.
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        w.store->setSelectedTab(KLAppStore::Tab::faults);
        QCoreApplication::processEvents();
        QVERIFY2(w.warnings.isEmpty(), qPrintable(w.warnings.join(QLatin1Char('\n'))));
    }

    // Each registered type, reached the way a screen reaches it, from the window's own scope.
    void screensReachTheRegisteredTypes_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QVariant>("expected");
        // Each row is evaluated after the faults tab and a warn toast titled "Stale reading" are
        // set; the other rows read what a fresh offline store starts with, e.g. an empty console
        // log and no applied map slot.
        QTest::newRow("tab enum") << "store.selectedTab === AppStore.Tab.faults" << QVariant(true);
        QTest::newRow("toast record") << "store.activeToast.title" << QVariant(QStringLiteral("Stale reading"));
        QTest::newRow("toast tone") << "store.activeToast.tone === AppStore.Tone.warn" << QVariant(true);
        QTest::newRow("console model") << "store.connection.consoleLog.count" << QVariant(0);
        QTest::newRow("device model") << "store.connection.discoveredDevices.count" << QVariant(0);
        QTest::newRow("map badge") << "store.map.activeMapBadge" << QVariant(QStringLiteral("NO PATCH"));
        QTest::newRow("unknown slot is null") << "store.map.appliedMapSlot === null" << QVariant(true);
        QTest::newRow("live value") << "store.live.refTorqueNm" << QVariant(450.0);
        QTest::newRow("gps text") << "store.drag.gpsStatusText" << QVariant(QStringLiteral("GPS Standby"));
        QTest::newRow("theme spring") << "Theme.detentSpring.response" << QVariant(KLTheme::detentSpring().response);
        QTest::newRow("theme font") << "Theme.figure(12, Font.Bold).bold" << QVariant(true);
    }
    void screensReachTheRegisteredTypes()
    {
        QFETCH(QString, expression);
        QFETCH(QVariant, expected);
        OpenWindow w;
        QVERIFY(w.window);
        w.store->setSelectedTab(KLAppStore::Tab::faults);
        w.store->showToast(QStringLiteral("Stale reading"), QString(), KLToastMessage::Tone::warn);
        // Evaluated in the window's QML context with the window as scope object, so store resolves
        // as the window's property, and AppStore, Theme and Font resolve through what that context
        // can reach.
        QQmlExpression e(qmlContext(w.window), w.window, expression);
        // Set when the result is undefined, which a misspelt property gives without raising an
        // error.
        bool undefined = false;
        const QVariant value = e.evaluate(&undefined);
        QVERIFY2(!e.hasError(), qPrintable(e.error().toString()));
        QVERIFY(!undefined);
        QCOMPARE(value, expected);
        QVERIFY2(w.warnings.isEmpty(), qPrintable(w.warnings.join(QLatin1Char('\n'))));
    }

    // Every symbol the screens name has a glyph, and the icon font draws each one.
    void everySymbolHasAGlyph()
    {
        QStringList named{QStringLiteral("checkmark.circle.fill"), QStringLiteral("exclamationmark.triangle.fill"),
                          QStringLiteral("flame.fill"), QStringLiteral("waveform.path.ecg"), QStringLiteral("xmark"),
                          QStringLiteral("arrow.down.circle.fill")};
        // The tab symbols join the names the screens use directly.
        for (const auto tab : KLAppStore::allTabs)
            named << KLAppStore::tabSymbol(tab);
        for (const QString &symbol : named)
            QVERIFY2(KLUiSupport::knownSymbols().contains(symbol), qPrintable(symbol));
        QVERIFY(QFontDatabase::hasFamily(KLUiSupport::iconFamily()));
        const QRawFont font = QRawFont::fromFont(QFont(KLUiSupport::iconFamily(), 16));
        // Only the first character of each glyph string is checked against the icon font.
        for (const QString &symbol : KLUiSupport::knownSymbols())
            QVERIFY2(font.supportsCharacter(KLUiSupport::glyph(symbol).at(0)), qPrintable(symbol));
        QCOMPARE(KLUiSupport::glyph(QStringLiteral("no.such.symbol")), QString());
    }

    // Whole numbers over the whole signed 64-bit range; profile figures in plain decimals.
    void numberTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The texts are computed here, while the data table is built; numberTexts only compares
        // them.
        QTest::newRow("truncated 2450.9") << KLUiSupport::truncated(2450.9) << "2450";
        // −0.4 truncates toward zero and prints with no minus sign.
        QTest::newRow("truncated -0.4") << KLUiSupport::truncated(-0.4) << "0";
        QTest::newRow("truncated 2e15") << KLUiSupport::truncated(2e15) << "2000000000000000";
        // 1e19 lies beyond the signed 64-bit maximum of about 9.22e18, so it prints the dash, as
        // NaN does.
        QTest::newRow("truncated 1e19") << KLUiSupport::truncated(1e19) << "—";
        QTest::newRow("truncated nan") << KLUiSupport::truncated(qQNaN()) << "—";
        // No group separator, even under a German locale.
        QTest::newRow("locale 100000") << KLUiSupport::localeNumber(100000, QStringLiteral("de_DE")) << "100000";
        QTest::newRow("locale 0.0001") << KLUiSupport::localeNumber(0.0001, QStringLiteral("de_DE")) << "0,0001";
        QTest::newRow("locale 1.99") << KLUiSupport::localeNumber(1.99, QStringLiteral("de_DE")) << "1,99";
        QTest::newRow("locale 1990 C") << KLUiSupport::localeNumber(1990, QStringLiteral("C")) << "1990";
    }
    void numberTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // Saved pulls carry an abbreviated date and a short time: no weekday, no seconds.
    void shortDateTimeFollowsTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C") << "C" << "16 Dec 2026 19:07";
        QTest::newRow("en_US") << "en_US" << "Dec 16, 2026 7:07 PM";
        QTest::newRow("de_DE") << "de_DE" << "16. Dez. 2026 19:07";
        QTest::newRow("ja_JP") << "ja_JP" << "2026年12月16日 19:07";
    }
    void shortDateTimeFollowsTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // The 42 seconds are dropped in every expected text.
        const QDateTime when(QDate(2026, 12, 16), QTime(19, 7, 42), Qt::LocalTime);
        QCOMPARE(KLUiSupport::shortDateTime(when, locale), expected);
    }
};

QTEST_MAIN(TestContentView)
#include "tst_contentview.moc"
