#include "store/AppStore.h"
#include "store/BuildInfo.h"
#include "theme/Theme.h"
#include "ui/ContentViewLoader.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Kylith_UiPlugin)

namespace {
// A build setting, or the environment's value when one is set.
QString setting(const char *environmentName, const char *built)
{
    const QString overridden = qEnvironmentVariable(environmentName);
    return overridden.isEmpty() ? QString::fromUtf8(built) : overridden;
}
} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Kylith"));
    QGuiApplication::setOrganizationName(QStringLiteral("Kylith"));
    QGuiApplication::setApplicationVersion(KLBuildInfo::version);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    KLTheme::installFontFallbacks();

    // The one store, for the whole life of the application. KL_NMEA_LOG names a recorded NMEA
    // log to replay as the GPS in real time, for trying a drag run at a desk.
    KLAppStoreEnvironment environment;
    environment.updateFeedUrl = QUrl(setting("KYLITH_UPDATE_FEED_URL", KL_UPDATE_FEED_URL), QUrl::StrictMode);
    environment.updateHostName = setting("KYLITH_UPDATE_HOST", KL_UPDATE_HOST_NAME);
    environment.nmeaLogFile = qEnvironmentVariable("KL_NMEA_LOG");
    KLAppStore store(environment);

    QQmlApplicationEngine engine;
    if (!klLoadContentView(engine, store))
        return 1;
    return app.exec();
}
