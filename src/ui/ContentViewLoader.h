#pragma once

class KLAppStore;
class QQmlApplicationEngine;

// Opens the one window, ContentView, on the store; the theme comes from the Theme singleton.
// Returns false when the QML could not be built.
bool klLoadContentView(QQmlApplicationEngine &engine, KLAppStore &store);
