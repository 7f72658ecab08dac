#pragma once

class KLAppStore;
class QQmlApplicationEngine;
class QQmlEngine;

// Opens the one window, ContentView, on the store; the theme comes from the Theme singleton.
// Returns false when the QML could not be built.
bool klLoadContentView(QQmlApplicationEngine &engine, KLAppStore &store);

// Lets QML outside the module (tests, tools) import Kylith.Ui with its QML components: the
// module's qmldir sits at the root of the resources, which 6.4 does not search by itself.
void klAddUiImportPath(QQmlEngine &engine);
