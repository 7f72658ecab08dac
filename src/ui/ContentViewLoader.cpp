#include "ui/ContentViewLoader.h"

#include "store/AppStore.h"

#include <QQmlApplicationEngine>

bool klLoadContentView(QQmlApplicationEngine &engine, KLAppStore &store)
{
    engine.setInitialProperties({{QStringLiteral("store"), QVariant::fromValue(&store)}});
    engine.load(QUrl(QStringLiteral("qrc:/Kylith/Ui/ContentView.qml")));
    return !engine.rootObjects().isEmpty();
}
