#include "store/AppStore.h"
#include "ui/ContentViewLoader.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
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

    // The one store, for the whole life of the application. KL_NMEA_LOG names a recorded NMEA
    // log to replay as the GPS in real time, for trying a drag run at a desk.
    KLAppStoreEnvironment environment;
    environment.nmeaLogFile = qEnvironmentVariable("KL_NMEA_LOG");
    KLAppStore store(std::move(environment));

    QQmlApplicationEngine engine;
    if (!klLoadContentView(engine, store))
        return 1;
    return app.exec();
}
