#include "link/TransportKind.h"
#include "store/AppStore.h"
#include "theme/ThemeObject.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Kylith_UiPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Kylith"));
    QGuiApplication::setOrganizationName(QStringLiteral("Kylith"));
    QGuiApplication::setApplicationVersion(QStringLiteral("1.4.0"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    // The one store, for the whole life of the application.
    KLAppStore store;
    KLThemeObject theme;

    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("store"), QVariant::fromValue(&store)},
                                 {QStringLiteral("theme"), QVariant::fromValue(&theme)}});
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Kylith/Ui/ContentView.qml")));
    return app.exec();
}
