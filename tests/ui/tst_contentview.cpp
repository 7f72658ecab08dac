// The window opens on the store and the theme without a QML error.
#include "FakeBleCentral.h"
#include "store/AppStore.h"
#include "theme/ThemeObject.h"
#include "ui/ContentViewLoader.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Kylith_UiPlugin)

class TestContentView : public QObject
{
    Q_OBJECT
private slots:
    void opensOnTheStore()
    {
        KLAppStoreEnvironment env;
        env.bleCentral = [] { return std::make_unique<KLFakeBleCentral>(); };
        KLAppStore store(env);
        KLThemeObject theme;
        QQmlApplicationEngine engine;
        QStringList warnings;
        connect(&engine, &QQmlEngine::warnings, this, [&warnings](const QList<QQmlError> &list) {
            for (const auto &w : list)
                warnings << w.toString();
        });
        QVERIFY(klLoadContentView(engine, store, theme));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->color(), KLTheme::canvas());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        store.setSelectedTab(KLAppStore::Tab::faults);
        QCoreApplication::processEvents();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestContentView)
#include "tst_contentview.moc"
