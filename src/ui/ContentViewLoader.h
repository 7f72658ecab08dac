#pragma once

class KLAppStore;
class KLThemeObject;
class QQmlApplicationEngine;

// Opens the one window, ContentView, on the store and the theme. Returns false when the QML
// could not be built.
bool klLoadContentView(QQmlApplicationEngine &engine, KLAppStore &store, KLThemeObject &theme);
