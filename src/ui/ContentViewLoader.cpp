/*
 * Loads the root QML view. It adds the resource root as an import path, hands the store over as
 * the initial "store" property, and reports whether a root object was created.
 */
#include "ui/ContentViewLoader.h"

#include "store/AppStore.h"

#include <QQmlApplicationEngine>

void klAddUiImportPath(QQmlEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
}

bool klLoadContentView(QQmlApplicationEngine &engine, KLAppStore &store)
{
    klAddUiImportPath(engine);
    engine.setInitialProperties({{QStringLiteral("store"), QVariant::fromValue(&store)}});
    engine.load(QUrl(QStringLiteral("qrc:/Kylith/Ui/ContentView.qml")));
    return !engine.rootObjects().isEmpty();
}
