#pragma once
#include "StoreFixture.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <optional>

// The store fixture with the app's window open on it, for tests that drive the screens by taps.
// init() { f.start(); }, then openWindow() once the store is as the test wants it; cleanup()
// { f.stop(); } closes the window before the store it shows goes.
class KLWindowFixture : public KLStoreFixture
{
public:
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    // Loads the window with animations off (a frame-timed transition would make taps land on
    // moving items), selects `tab` when given and waits until the window is exposed.
    bool openWindow(std::optional<KLAppStore::Tab> tab = std::nullopt);
    void closeWindow();
    void stop();

    // By the visual tree: a loaded screen's items are not QObject children of the window's.
    static QQuickItem *find(QQuickItem *item, const QString &name);
    QQuickItem *find(const QString &name) const { return find(window->contentItem(), name); }
    // A click at the item's centre, in its window.
    static void tap(QQuickItem *item);
};
