#include "ui/ContentViewLoader.h"

#include "store/AppStore.h"
#include "theme/ThemeObject.h"

#include <QQmlApplicationEngine>

bool klLoadContentView(QQmlApplicationEngine &engine, KLAppStore &store, KLThemeObject &theme)
{
    engine.setInitialProperties({{QStringLiteral("store"), QVariant::fromValue(&store)},
                                 {QStringLiteral("theme"), QVariant::fromValue(&theme)}});
    engine.load(QUrl(QStringLiteral("qrc:/Kylith/Ui/ContentView.qml")));
    return !engine.rootObjects().isEmpty();
}
