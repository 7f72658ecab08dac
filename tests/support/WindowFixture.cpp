#include "WindowFixture.h"
#include "ui/ContentViewLoader.h"
#include "ui/UiSupport.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The module is linked statically: this registers it with the QML engines of every test that
// opens the window through the fixture.
Q_IMPORT_QML_PLUGIN(Kylith_UiPlugin)

bool KLWindowFixture::openWindow(std::optional<KLAppStore::Tab> tab)
{
    engine = std::make_unique<QQmlApplicationEngine>();
    if (!klLoadContentView(*engine, *store))
        return false;
    engine->singletonInstance<KLUiSupport *>(qmlTypeId("Kylith.Ui", 1, 0, "Ui"))->setAnimationsEnabled(false);
    window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    if (!window)
        return false;
    if (tab)
        store->setSelectedTab(*tab);
    // The pill holds the taps that land on it: a toast left from the set-up would cover the
    // top of the screen.
    store->dismissToast();
    return QTest::qWaitForWindowExposed(window);
}

void KLWindowFixture::closeWindow()
{
    window = nullptr;
    engine.reset();
}

void KLWindowFixture::stop()
{
    closeWindow();
    KLStoreFixture::stop();
}

QQuickItem *KLWindowFixture::find(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = find(child, name))
            return found;
    return nullptr;
}

void KLWindowFixture::tap(QQuickItem *item)
{
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, item->mapToScene(item->boundingRect().center()).toPoint());
}
