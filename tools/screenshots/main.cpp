// Renders the window offscreen into PNG files, one per state worth looking at: each tab, a toast
// of each tone, the tachometer at rest, mid-range and pinned, the update sheet in its forms, and
// the shared panels. Not a test: scripts/screenshots runs it, a person looks at the pictures.
#include "StoreFixture.h"
#include "FeatureTestAccess.h"
#include "ManualClock.h"
#include "store/AppStore.h"
#include "store/DragTimer.h"
#include "theme/Theme.h"
#include "ui/ContentViewLoader.h"
#include "ui/UiSupport.h"

#include <QTemporaryDir>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

// Registers the statically linked QML plugin, so the engine can resolve the module's imports for
// the content view and for the two inline pages built at the end of main.
Q_IMPORT_QML_PLUGIN(Kylith_UiPlugin)

namespace {
using A = KLFeatureTestAccess;

// Spins a local event loop for the given milliseconds so that queued signals, bindings and
// rendering can catch up before the next step reads or grabs the window. The default of 30 ms is
// the pause each save takes before grabbing.
void settle(int ms = 30)
{
    QEventLoop loop;
    // The single-shot timer quits the loop after ms milliseconds. Because it is tied to the loop
    // as its context object, it cannot fire into a loop that is already gone.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// By the visual tree: a loaded screen's items are not QObject children of the window.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    // Searches depth first and checks the item before its children, so an outer item with the name
    // wins over a nested one with the same name.
    if (item->objectName() == name)
        return item;
    // Walks childItems, not QObject children, so screens created by a loader are still found.
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    // Returns null when no item in the subtree has the name. Callers either test for that or skip
    // the step that needed the item.
    return nullptr;
}

// Takes one screenshot: it settles, grabs the rendered window, and writes it as name.png in dir.
// On success it prints the path to stdout and returns true. On a null grab or a failed write it
// prints to stderr and returns false, so main can go on with the other shots and still exit with
// 1.
bool save(QQuickWindow *window, const QDir &dir, const QString &name)
{
    settle();
    // grabWindow renders the scene into a QImage. A null image means nothing could be captured,
    // and that is reported the same way as a failed write.
    const QImage image = window->grabWindow();
    // QImage::save picks PNG from the suffix, so the name passed in must not carry its own
    // extension.
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Builds the update offer shown on the sheets and the banner. Version, build and download links
// are fixed, and only the changelog and the mandatory flag vary between the callers.
KLAppUpdateInfo release(bool mandatory, const QString &changelog)
{
    KLAppUpdateInfo info;
    info.version = QStringLiteral("1.5.0");
    info.build = 150;
    info.androidUrl = QStringLiteral("https://dl.kylith.example/kylith-1.5.0.apk");
    info.iosUrl = QStringLiteral("https://dl.kylith.example/kylith-1.5.0.ipa");
    info.changelog = changelog;
    // mandatory is only ever set to true here. For false it keeps whatever default KLAppUpdateInfo
    // gives it.
    if (mandatory)
        info.mandatory = true;
    return info;
}

// A standalone window for the shared panels: a header with and without a trailing note, triptychs
// with three, two and one items, one of them with an overlong value, and data plates with a long
// value and with no rows at all. It is loaded through QQmlComponent after the main window's shots.
const char *panelsPage = R"QML(
import QtQuick
import QtQuick.Window
import Kylith.Ui
Window {
    width: 430; height: 900; visible: true; color: Theme.canvas
    Column {
        x: Theme.gutter; y: 24; width: parent.width - 2 * Theme.gutter; spacing: 22
        KLSectionHeader { width: parent.width; title: "Adapter link"; trailing: "WIFI TCP" }
        KLSectionHeader { width: parent.width; title: "No note" }
        KLTechnicalTriptych {
            width: parent.width
            items: [{ value: "187", unit: "CV", caption: "Peak power" },
                    { value: "412", unit: "Nm", caption: "Peak torque", accent: Theme.redline },
                    { value: "4150", unit: "", caption: "at rpm" }]
        }
        KLTechnicalTriptych {
            width: parent.width
            items: [{ value: "1234567890123", unit: "km/h", caption: "long value shrinks" }, { value: "7.42", unit: "s", caption: "0-100" }]
        }
        KLTechnicalTriptych { width: parent.width; items: [{ value: "12.7", unit: "V", caption: "one item" }] }
        KLVehicleDataPlate {
            width: parent.width
            rows: [["Adapter", "ELM327 v1.5"], ["Ecu part", "EDC17CP14"], ["vin", "WVWZZZ1KZAW000001"],
                   ["Long value", "A VERY LONG VALUE THAT HAS TO SHRINK BEFORE IT IS CUT OFF AT THE END"]]
        }
        KLVehicleDataPlate { width: parent.width; rows: [] }
    }
}
)QML";

// The dyno chart on the black card the Dyno screen puts it on: no pull yet, a pull with a saved
// one overlaid, a window narrower than 500 rpm with one point, and a window too wide for a grid.
const char *chartPage = R"QML(
import QtQuick
import QtQuick.Window
import Kylith.Ui
Window {
    width: 430; height: 1040; visible: true; color: Theme.canvas
    Column {
        x: Theme.gutter; y: 24; width: parent.width - 2 * Theme.gutter; spacing: 20
        Repeater {
            model: ["empty", "pull", "narrow", "wide"]
            Rectangle {
                required property string modelData
                width: parent.width; height: 210
                radius: Theme.radiusSM; color: "black"; border.width: 1; border.color: Theme.hairline
                KLDynoCurveChart { objectName: "chart-" + parent.modelData; anchors.fill: parent; massKg: 1990 }
            }
        }
    }
}
)QML";

// Makes a synthetic pull of 29 points, from 1600 to 4400 rpm in steps of 100, with torque scaled
// by scale. This lets several runs with different scales draw nested curves for the compare
// overlay.
QList<KLDynoPoint> pullPoints(double scale)
{
    QList<KLDynoPoint> points;
    // rpm is a double, but it only ever holds whole hundreds, which doubles store exactly. So 4400
    // passes the <= test and is the last point.
    for (double rpm = 1600; rpm <= 4400; rpm += 100) {
        // x runs from 0 at 1600 rpm to 1 at 4400 rpm; for example 3000 rpm gives 1400 / 2800 =
        // 0.5.
        const double x = (rpm - 1600) / 2800;
        KLDynoPoint p;
        p.rpm = rpm;
        // At x = 0 the torque is 330 × scale. At x = 1 it is 330 + 260 × sin(3.1) − 90, which is
        // about 250.8 × scale. In between, the sine term lifts the curve to a hump.
        p.nm = scale * (330 + 260 * std::sin(x * 3.1) - 90 * x);
        // hp follows from torque and rpm. At 1600 rpm with scale 1.0 it is 330 × 1600 / 7023.5,
        // about 75.2. kw is left unset here, and callers that need it derive it themselves.
        p.hp = p.nm * rpm / 7023.5;
        points << p;
    }
    return points;
}
} // namespace

// Takes the output directory from the first argument, or "screenshots" in the working directory.
// It walks the app through every screen state, then renders the two inline pages, and exits with 0
// only if every save succeeded.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // Fixes the Quick Controls style before any QML loads, so the controls look the same whatever
    // the platform's default style is.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    KLTheme::installFontFallbacks();
    // The path argument is decoded with the local 8-bit encoding, as command-line arguments are.
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"));
    // mkpath also creates missing parent directories, and it succeeds if the directory already
    // exists. Its result is not checked, so an unwritable path only shows up later as failed
    // saves.
    QDir().mkpath(dir.path());

    // A preferences file of its own: the screenshots never read or write the user's.
    QTemporaryDir settingsDir;
    // The settings file lives in a QTemporaryDir, which is removed when settingsDir goes out of
    // scope at the end of main.
    KLAppStoreEnvironment env = kltest::offlineEnvironment(settingsDir.filePath(QStringLiteral("settings.ini")));
    // Clock and haptics go into env before the store is constructed from it.
    env.clock = std::make_shared<KLManualClock>();
    env.haptics = std::make_shared<KLRecordingHaptics>();
    KLAppStore store(env);

    QQmlApplicationEngine engine;
    // Without a loaded content view there is no window to grab, so main stops with 1 before any
    // file is written.
    if (!klLoadContentView(engine, store))
        return 1;
    // Looks up the Ui singleton by module, version 1.0 and type name, then turns animations off so
    // that each state change below appears at once in the next grab.
    engine.singletonInstance<KLUiSupport *>(qmlTypeId("Kylith.Ui", 1, 0, "Ui"))->setAnimationsEnabled(false);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    settle(400); // the first screen's fade-in, started before animations went off
    // Collects the result of every save with &=. One failure makes the exit code 1, but every
    // later shot is still attempted.
    bool ok = true;

    for (const auto tab : KLAppStore::allTabs) {
        // Each tab gets its int value and lowercased title in the file name; a tab with value 2
        // and title "Map" would give tab-2-map.png.
        store.setSelectedTab(tab);
        ok &= save(window, dir, QStringLiteral("tab-%1-%2").arg(int(tab)).arg(KLAppStore::tabTitle(tab).toLower()));
    }

    // Connected, on the Dadu tab with the immobilizer badge: the tachometer at three speeds.
    store.setSelectedTab(KLAppStore::Tab::live);
    // From here on, state is written straight into the store's parts through the test access
    // helpers; there is no connection to an adapter.
    A::setIsConnected(*store.connection(), true);
    A::setBatteryVolts(*store.live(), 12.66);
    A::setAppliedMapSlot(*store.map(), 5);
    A::setControlSource(*store.map(), KLControlSource::obdApp);
    // Three rpm values, written into the name as integers: tachometer-0, tachometer-3000 and
    // tachometer-7000.
    for (const double rpm : {0.0, 3000.0, 7000.0}) {
        A::setRpm(*store.live(), rpm);
        ok &= save(window, dir, QStringLiteral("tachometer-%1").arg(int(rpm)));
    }
    // Puts back slot 2 and rpm 0, so the Dadu block below starts from a known state and not from
    // the pinned 7000.
    A::setAppliedMapSlot(*store.map(), 2);
    A::setRpm(*store.live(), 0);

    // The Dadu screen: polling at idle, under full load (top and scrolled to the tiles), paused
    // with a cold engine.
    {
        // Bound once, so the lambda and every setter in this block work on the same live part.
        auto &live = *store.live();
        // To the end of the screen, or back to its top.
        const auto scrollToEnd = [&](bool end) {
            // The view is looked up again on each call. If no item named daduView exists, the shot
            // is taken unscrolled. The end position is clamped at 0: contentHeight 1500 and height
            // 900 give 600, while content shorter than the view stays at 0.
            if (QQuickItem *view = findItem(window->contentItem(), QStringLiteral("daduView")))
                view->setProperty("contentY", end ? std::max(0.0, view->property("contentHeight").toDouble() - view->height()) : 0.0);
        };
        // The idle shot: polling on, low rpm, no load and no pedal, with a charging voltage.
        A::setIsLivePolling(live, true);
        A::setPollHz(live, 7.4);
        A::setRpm(live, 820);
        A::setSpeedKmh(live, 0);
        A::setMapKpa(live, 103);
        A::setBaroKpa(live, 101.3);
        A::setRailKpa(live, 29000);
        A::setCoolantC(live, 88);
        A::setIatC(live, 31);
        A::setMafGramsPerSec(live, 9.8);
        A::setPedalPct(live, 0);
        A::setUsesPid49Pedal(live, true);
        A::setPedalRawPct(live, 14.9);
        A::setBatteryVolts(live, 14.1);
        A::setLivePowerCv(live, 4);
        A::setLiveComputedNm(live, 35);
        A::setLivePowerSource(live, QStringLiteral("MAF LIVE"));
        ok &= save(window, dir, QStringLiteral("dadu-polling-idle"));

        // The full-load shot raises the slot to 4 as well as the readings. The slot stays there
        // until the paused shot sets 2 again.
        A::setAppliedMapSlot(*store.map(), 4);
        A::setRpm(live, 3900);
        A::setSpeedKmh(live, 117);
        A::setMapKpa(live, 331);
        A::setRailKpa(live, 178000);
        A::setCoolantC(live, 106);
        A::setIatC(live, 67);
        A::setMafGramsPerSec(live, 212.4);
        A::setPedalPct(live, 100);
        A::setPedalRawPct(live, 82.7);
        A::setBatteryVolts(live, 11.6);
        A::setLivePowerCv(live, 268);
        A::setLiveComputedNm(live, 492);
        A::setLivePowerSource(live, QStringLiteral("PHYS 1990kg"));
        ok &= save(window, dir, QStringLiteral("dadu-full-load"));
        // The same full-load state is shot twice, at the top and scrolled to the end where the
        // tiles are. The view is then scrolled back so the paused shot starts at the top.
        scrollToEnd(true);
        ok &= save(window, dir, QStringLiteral("dadu-full-load-tiles"));
        scrollToEnd(false);

        // Paused with a cold engine. Only the readings this shot shows are reset; the rest keep
        // their full-load values.
        A::setIsLivePolling(live, false);
        A::setAppliedMapSlot(*store.map(), 2);
        A::setColdEngineCapped(*store.map(), true);
        A::setRpm(live, 0);
        A::setSpeedKmh(live, 0);
        A::setMapKpa(live, 101.3);
        A::setLivePowerCv(live, 0);
        A::setLiveComputedNm(live, 0);
        A::setCoolantC(live, 42);
        A::setIatC(live, 12);
        A::setBatteryVolts(live, 12.4);
        A::setRpmConfirmedZero(*store.map(), true); // after the rpm, which clears it
        ok &= save(window, dir, QStringLiteral("dadu-paused-cold"));
        // Both flags are cleared again so that no later screen inherits the cold-engine cap or the
        // confirmed zero.
        A::setColdEngineCapped(*store.map(), false);
        A::setRpmConfirmedZero(*store.map(), false);
    }

    // A toast of each tone, over the Connect tab.
    store.setSelectedTab(KLAppStore::Tab::connect);
    // One toast per tone. The table mixes a short detail, a long wrapping detail, an overlong
    // title and an empty detail, so that each tone is also seen with a different text layout.
    const struct {
        const char *name;
        KLToastMessage::Tone tone;
        const char *title;
        const char *detail;
    } toasts[] = {
        {"ok", KLToastMessage::Tone::ok, "Map Switch Confirmed", "MAP 2 applied · OBD App control"},
        {"warn", KLToastMessage::Tone::warn, "Adapter Disconnected",
         "The adapter closed the link while the engine data was being read; check its power and the "
         "Wi-Fi signal, then connect again."},
        {"redline", KLToastMessage::Tone::redline, "Immobilizer Armed — this title is far too long for one line", "🔒 MAP 5 · IMMO"},
        {"info", KLToastMessage::Tone::info, "Scanning", ""},
    };
    for (const auto &t : toasts) {
        // The toasts are shown one after another without dismissing in between, and each save
        // captures whichever is showing. The dismissToast after the loop clears the last one
        // before the sheets.
        store.showToast(QString::fromUtf8(t.title), QString::fromUtf8(t.detail), t.tone);
        ok &= save(window, dir, QStringLiteral("toast-%1").arg(QLatin1String(t.name)));
    }
    store.dismissToast();

    // The update sheet: a normal release, a mandatory one, and one with a very long changelog.
    const QString longLog = QStringLiteral(
        "• Faster map switching on FD02 patches\n• Dyno: smoother torque curve\n• Drag: rolling start presets\n"
        "• Faults: clearer texts for the gearbox module\n• Fixed a rare disconnect on BLE adapters\n"
        "• Console keeps the last 120 lines\n• Many small layout fixes\n• Better GPS accuracy readout\n"
        "• Reworked adapter set-up for STN chips\n• New haptics for the immobilizer confirmation\n"
        "• Update check names the server it asks\n• Plain text everywhere: <b>no markup</b>\n"
        "• And one more line\n• And another\n• And the last one");
    // Three sheets: an optional release with a short log, a mandatory one, and a mandatory one
    // with the long log above.
    const struct {
        const char *name;
        KLAppUpdateInfo info;
    } sheets[] = {
        {"sheet", release(false, QStringLiteral("Faster map switching on FD02 patches.\nSmoother dyno curves."))},
        {"sheet-mandatory", release(true, QStringLiteral("Security fix for the adapter link."))},
        {"sheet-long-changelog", release(true, longLog)},
    };
    for (const auto &s : sheets) {
        // The offer is set before the sheet is shown, so the sheet opens with its content already
        // in place.
        A::setAvailableUpdate(*store.update(), s.info);
        store.update()->setShowUpdateSheet(true);
        settle(400); // the drawer's own open transition
        ok &= save(window, dir, QString::fromLatin1(s.name));
        // Closing the sheet and settling again means the next iteration opens it from closed and
        // shows its transition's end state, not a sheet that was already open.
        store.update()->setShowUpdateSheet(false);
        settle(400);
    }

    // ---- the Connect screen
    store.setSelectedTab(KLAppStore::Tab::connect);
    A::setIsConnected(*store.connection(), false);
    A::setBatteryVolts(*store.live(), 0);
    // nullopt clears the applied slot, so the Connect screen shows no map at all rather than a
    // stale number.
    A::setAppliedMapSlot(*store.map(), std::nullopt);
    A::setControlSource(*store.map(), KLControlSource::unknown);
    A::setAvailableUpdate(*store.update(), std::nullopt);
    A::setBluetoothReady(*store.connection(), true);
    A::setBluetoothStatus(*store.connection(), QStringLiteral("Bluetooth Ready"));
    store.setSelectedTab(KLAppStore::Tab::map); // a fresh screen each time: its flags start false
    store.setSelectedTab(KLAppStore::Tab::connect);
    // The empty, disconnected state: Bluetooth ready, no devices, no update.
    ok &= save(window, dir, QStringLiteral("connect-disconnected-empty"));

    A::setIsScanningBle(*store.connection(), true);
    // Each call makes a device with a fresh random id. A null hint marks it as not a known OBD
    // adapter and leaves matchedHint empty.
    const auto device = [](const char *name, int rssi, const char *hint) {
        KLDiscoveredDevice d;
        d.id = QUuid::createUuid();
        d.name = QString::fromUtf8(name);
        d.rssi = rssi;
        d.isKnownObd = hint != nullptr;
        d.matchedHint = hint ? QString::fromUtf8(hint) : QString();
        return d;
    };
    // Three known adapters at −52, −67 and −80 dBm, so the list shows a spread of signal
    // strengths.
    A::setDevices(*store.connection(), {device("vLinker MC+ 4A21", -52, "vLinker MC+"), device("IOS-Vlink", -67, "IOS-Vlink"),
                                        device("OBDII", -80, "ELM327")});
    ok &= save(window, dir, QStringLiteral("connect-scanning-devices"));
    // Only unknown devices, to show how the list looks with nothing it recognises.
    A::setDevices(*store.connection(), {device("Forerunner 255", -58, nullptr), device("[TV] Living Room", -71, nullptr)});
    ok &= save(window, dir, QStringLiteral("connect-scanning-unknown-devices"));
    // Scanning is stopped and the list cleared before the connected shots.
    A::setIsScanningBle(*store.connection(), false);
    A::setDevices(*store.connection(), {});

    // Connected and verified, with the console open and the identity the set-up read.
    A::setIdentity(*store.connection(), QStringLiteral("ELM327 v1.5"), QStringLiteral("STN2120 v5.6.19"),
                   QStringLiteral("03L906018JL"), QStringLiteral("9971"), QStringLiteral("WVWZZZ1KZ8W000001"));
    // The connected state is assembled piece by piece, with identity, link name, verified CAN bus,
    // transport kind, battery and map, before any of it is grabbed.
    A::setIsConnected(*store.connection(), true);
    A::setConnectedName(*store.connection(), QStringLiteral("Wi-Fi 127.0.0.1:35000"));
    A::setCanBusVerified(*store.connection(), true);
    A::setConnectedKind(*store.connection(), KLTransportKind::wifi);
    A::setBatteryVolts(*store.live(), 12.66);
    A::setAppliedMapSlot(*store.map(), 3);
    A::setControlSource(*store.map(), KLControlSource::obdApp);
    // Console lines as time, direction and text. One RX line is much longer than the rest, to show
    // wrapping in the console.
    const char *lines[][3] = {{"12:04:01.2", "SYS", "Connecting Wi-Fi 127.0.0.1:35000"}, {"12:04:01.4", "TX", "ATZ"},
                              {"12:04:02.1", "RX", "ELM327 v1.5"}, {"12:04:02.3", "TX", "ATE0"}, {"12:04:02.4", "RX", "OK"},
                              {"12:04:03.0", "TX", "0100"},
                              {"12:04:03.2", "RX", "7E8 06 41 00 BE 3F A8 13 7E8 06 41 00 BE 3F A8 13 7E8 06 41 00 BE 3F A8 13 00 00 00"},
                              {"12:04:04.5", "TX", "22FD01"}, {"12:04:04.6", "RX", "7E8 05 62 FD 01 03 01"}};
    // Appended in table order, so the console lists them as the table reads.
    for (const auto &l : lines)
        A::appendConsole(*store.connection(), KLConsoleEntry(QString::fromLatin1(l[0]), QString::fromLatin1(l[1]),
                                                             QString::fromLatin1(l[2])));
    // The current screen is reached through the window's screen property and then that object's
    // item. The block is skipped when the item is null.
    if (auto *screen = window->property("screen").value<QQuickItem *>()->property("item").value<QQuickItem *>()) {
        // showConsole is set straight on the screen item. The settle lets the console lay out
        // before the first grab.
        screen->setProperty("showConsole", true);
        settle();
        ok &= save(window, dir, QStringLiteral("connect-verified-top"));
        auto *flick = screen->property("flickable").value<QQuickItem *>();
        // Scrolls to the bottom so the console's end is in view. Unlike the Dadu helper, this
        // value is not clamped at 0.
        flick->setProperty("contentY", flick->property("contentHeight").toDouble() - flick->height());
        ok &= save(window, dir, QStringLiteral("connect-verified-console"));
        flick->setProperty("contentY", 0);
    }
    // Dropping CAN verification while still linked, and adding an update offer, gives the linked
    // state with the update banner.
    A::setCanBusVerified(*store.connection(), false);
    A::setAvailableUpdate(*store.update(), release(false, QStringLiteral("Faster map switching on FD02 patches. Smoother dyno curves, and a much longer line that wraps.")));
    ok &= save(window, dir, QStringLiteral("connect-linked-update-banner"));
    A::setAvailableUpdate(*store.update(), std::nullopt);
    A::setIsConnected(*store.connection(), false);
    A::setConnectedKind(*store.connection(), KLTransportKind::none);
    // The connecting state: not connected, no transport kind, connecting flag on.
    A::setIsConnecting(*store.connection(), true);
    ok &= save(window, dir, QStringLiteral("connect-connecting"));
    A::setIsConnecting(*store.connection(), false);

    // The profile sheet, from the vehicle button.
    if (auto *screen = window->property("screen").value<QQuickItem *>()->property("item").value<QQuickItem *>()) {
        // The vehicle sheet is opened through the screen's own property. The 400 ms settles cover
        // its opening and closing, as for the update sheet.
        screen->setProperty("showVehicleSheet", true);
        settle(400);
        ok &= save(window, dir, QStringLiteral("profile-sheet"));
        screen->setProperty("showVehicleSheet", false);
        settle(400);
    }

    // ---- the Map screen
    A::setIsConnected(*store.connection(), false);
    A::setAppliedMapSlot(*store.map(), std::nullopt);
    A::setControlSource(*store.map(), KLControlSource::unknown);
    A::setPlexmapPatchDetected(*store.map(), false);
    A::setMapStatusText(*store.map(), QStringLiteral("No Plexmap patch answer: 22 FD 01 → 7F 22 31 (request out of range)"));
    A::setMapLastRawFrame(*store.map(), QStringLiteral("7F 22 31"));
    store.setSelectedTab(KLAppStore::Tab::map);
    ok &= save(window, dir, QStringLiteral("map-no-patch"));
    // The screen is looked up on each call, because switching tabs can replace it. bottom scrolls
    // to the end before the save and back to the top after, so every shot starts from the top.
    // Without a screen or a flickable, the save still happens, unscrolled.
    const auto mapPage = [&](const QString &name, bool bottom) {
        auto *screen = window->property("screen").value<QQuickItem *>()->property("item").value<QQuickItem *>();
        auto *flick = screen ? screen->property("flickable").value<QQuickItem *>() : nullptr;
        if (flick)
            flick->setProperty("contentY", bottom ? flick->property("contentHeight").toDouble() - flick->height() : 0.0);
        ok &= save(window, dir, name);
        if (flick)
            flick->setProperty("contentY", 0.0);
    };

    // Engine running with the patch detected, MAP 3 applied and persisted, under app control. It
    // is shot at the top and at the bottom.
    A::setIsConnected(*store.connection(), true);
    A::setPlexmapPatchDetected(*store.map(), true);
    A::setAppliedMapSlot(*store.map(), 3);
    A::setControlSource(*store.map(), KLControlSource::obdApp);
    A::setEepromPersisted(*store.map(), true);
    A::setMapStatusText(*store.map(), QStringLiteral("MAP 3 active · OBD App control · DFlash persisted"));
    A::setMapLastRawFrame(*store.map(), QStringLiteral("71 01 FD 01 03 01 08"));
    A::setRpm(*store.live(), 812.9);
    A::setSpeedKmh(*store.live(), 0.4);
    mapPage(QStringLiteral("map-map3-engine-running"), false);
    mapPage(QStringLiteral("map-map3-engine-running-bottom"), true);

    // MAP 4 requested but capped to MAP 2 by the cold engine, no longer persisted.
    A::setEepromPersisted(*store.map(), false);
    A::setAppliedMapSlot(*store.map(), 2);
    A::setRequestedMapSlot(*store.map(), 4);
    A::setColdEngineCapped(*store.map(), true);
    A::setMapStatusText(*store.map(), QStringLiteral("MAP 4 requested · capped to MAP 2 (coolant below 70 °C)"));
    mapPage(QStringLiteral("map-map4-cold-capped"), false);
    {
        // The returned object lives until the closing brace below, so this shot is taken while the
        // map operation is held.
        auto hold = A::holdMapOperation(*store.map());
        mapPage(QStringLiteral("map-sending-map4"), false);
    }
    // The cap and the pending request are cleared before the next shot, so the armable card is not
    // drawn as capped.
    A::setColdEngineCapped(*store.map(), false);
    A::setRequestedMapSlot(*store.map(), std::nullopt);

    // rpm 0 together with the confirmed-zero flag and steering-wheel control make up the state
    // that this shot names armable.
    A::setRpm(*store.live(), 0);
    A::setSpeedKmh(*store.live(), 0);
    A::setRpmConfirmedZero(*store.map(), true);
    A::setControlSource(*store.map(), KLControlSource::steeringWheel);
    mapPage(QStringLiteral("map-card-armable"), true);

    // The two-step sheet, before and after Step 1.
    if (auto *screen = window->property("screen").value<QQuickItem *>()->property("item").value<QQuickItem *>()) {
        // The confirmation sheet is shot twice. Step 2 needs no extra settle, because the save's
        // own 30 ms is enough for the property change.
        screen->setProperty("showImmoConfirmSheet", true);
        settle(400);
        ok &= save(window, dir, QStringLiteral("immo-sheet-step1"));
        screen->setProperty("immoStep1Confirmed", true);
        ok &= save(window, dir, QStringLiteral("immo-sheet-step2"));
        screen->setProperty("showImmoConfirmSheet", false);
        settle(400);
    }

    // MAP 5 with the immobilizer flag set and persisted. The confirmed zero is cleared first so
    // the immobilizer shot does not also show as armable.
    A::setRpmConfirmedZero(*store.map(), false);
    A::setAppliedMapSlot(*store.map(), 5);
    A::setImmoLockedFlag(*store.map(), true);
    A::setEepromPersisted(*store.map(), true);
    A::setControlSource(*store.map(), KLControlSource::obdApp);
    A::setMapStatusText(*store.map(), QStringLiteral("MAP 5 · IMMO armed · engine start blocked"));
    mapPage(QStringLiteral("map-immo-active"), false);
    mapPage(QStringLiteral("map-immo-active-bottom"), true);

    // The Faults screen: nothing scanned, a scan running, faults in three modules, after a clear
    // with its outcomes, the confirmation, the raw log open, a scan that left modules unread, a
    // re-scan the link stopped, and one that read a module too late.
    {
        // Bound once, so every helper and setter in this block works on the same faults part.
        auto &faults = *store.faults();
        store.setSelectedTab(KLAppStore::Tab::faults);
        // The view is looked up fresh each time. Callers that get null skip their property changes
        // but still take their shot.
        const auto faultsView = [&] { return findItem(window->contentItem(), QStringLiteral("faultsView")); };
        // The id is the code followed by the module code; P0087 in module 01 gives P008701.
        const auto fault = [](const char *code, KLFaultCode::Source source, std::optional<quint8> mask,
                              const char *description, const char *module, const char *name, bool active) {
            KLFaultCode f;
            f.id = QString::fromLatin1(code) + QLatin1String(module);
            f.code = QString::fromLatin1(code);
            f.source = source;
            f.statusMask = mask;
            f.description = QString::fromUtf8(description);
            f.moduleCode = QString::fromLatin1(module);
            f.moduleName = QString::fromUtf8(name);
            f.isActive = active;
            return f;
        };
        // id and moduleCode are both the module code. The protocol follows online: TP 2.0 when
        // online, offline otherwise.
        const auto result = [](const char *code, bool online, int count, KLModuleScanResult::ClearOutcome outcome) {
            KLModuleScanResult r;
            r.id = r.moduleCode = QString::fromLatin1(code);
            r.online = online;
            r.proto = online ? KLModuleScanResult::ProtocolUsed::tp20 : KLModuleScanResult::ProtocolUsed::offline;
            r.faultCount = count;
            r.clearOutcome = outcome;
            return r;
        };
        using O = KLModuleScanResult::ClearOutcome;
        using S = KLFaultCode::Source;
        A::setLastFaultScanSummary(faults, QStringLiteral("No scan yet · tap Scan All Modules"));
        ok &= save(window, dir, QStringLiteral("faults-empty"));

        {
            // The scan is held only inside this scope, so the scanning shot sees it running. The
            // progress text is then cleared right after the scope ends.
            auto scanning = A::holdFaultScan(faults);
            A::setFaultProgressText(faults, QStringLiteral("Scanning 03 ABS / ESP... (3/8)"));
            A::setModuleResults(faults, {result("01", true, 5, O::none), result("02", true, 0, O::none)});
            ok &= save(window, dir, QStringLiteral("faults-scanning"));
        }
        A::setFaultProgressText(faults, QString());
        A::setLastFaultScanSummary(faults, QStringLiteral("7/8 modules online · 7 fault(s) (14:02:11.4)"));
        // Eight modules, one of them offline, with fault counts that match the seven codes below.
        A::setModuleResults(faults, {result("01", true, 5, O::none), result("02", true, 0, O::none),
                                     result("03", true, 1, O::none), result("08", false, 0, O::none),
                                     result("09", true, 0, O::none), result("17", true, 1, O::none),
                                     result("19", true, 0, O::none), result("53", true, 0, O::none)});
        A::setFaultCodes(faults, {fault("P0087", S::stored, std::nullopt, "Fuel rail / system pressure too low", "01", "Engine", true),
                                  fault("P0299", S::pending, std::nullopt, "Turbocharger / supercharger underboost", "01", "Engine", false),
                                  fault("P0087", S::uds, 0x09, "Fuel rail / system pressure too low", "01", "Engine", true),
                                  fault("18055", S::tp20, 0xA0, "Fuel pressure regulation: control limit exceeded", "01", "Engine", true),
                                  fault("17978", S::tp20, 0x23, "Engine start blocked by immobilizer", "01", "Engine", false),
                                  fault("00283", S::tp20, 0x23, "ABS wheel speed sensor front left (G47): no signal", "03", "ABS / ESP", false),
                                  fault("U0121", S::uds, 0x08, "Lost communication with ABS control module", "17", "Dashboard / Cluster", false)});
        // The raw log gets 37 lines, cycling through three directions and six texts. Because i
        // stays below 60, the seconds equal i: i = 7 gives 14:02:07, RX and the second text.
        static const char *directions[] = {"TX", "RX", "SYS"};
        static const char *texts[] = {"03", "43 02 00 87 02 99", "Module 03 ABS / ESP: TP 2.0 channel open",
                                      "1902FF", "59 02 FF 00 87 00 09", "Channel closed (A8)"};
        for (int i = 0; i < 37; ++i)
            A::appendFaultLog(faults, KLConsoleEntry(QStringLiteral("14:02:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                                                     QLatin1String(directions[i % 3]), QLatin1String(texts[i % 6])));
        ok &= save(window, dir, QStringLiteral("faults-three-modules"));
        // Scrolls the faults view to its end, clamped at 0, to show the list below the module
        // rows.
        if (QQuickItem *view = faultsView())
            view->setProperty("contentY", std::max(0.0, view->property("contentHeight").toDouble() - view->height()));
        ok &= save(window, dir, QStringLiteral("faults-three-modules-list"));
        if (QQuickItem *view = faultsView()) {
            // The settle after showing the raw log lets contentHeight grow to include it before
            // the scroll to the end is worked out.
            view->setProperty("showRawDebug", true);
            settle();
            view->setProperty("contentY", std::max(0.0, view->property("contentHeight").toDouble() - view->height()));
        }
        ok &= save(window, dir, QStringLiteral("faults-raw-log"));
        if (QQuickItem *view = faultsView()) {
            // The raw log is hidden and the view returned to the top before the clear confirmation
            // is raised, so that shot shows the top of the screen.
            view->setProperty("showRawDebug", false);
            view->setProperty("contentY", 0.0);
            view->setProperty("confirmClear", true);
        }
        // Settles before the grab, and again after the flag is cleared, to let the confirmation
        // appear and go away before the next shot.
        settle(300);
        ok &= save(window, dir, QStringLiteral("faults-confirm-clear"));
        if (QQuickItem *view = faultsView())
            view->setProperty("confirmClear", false);
        settle(300);

        A::setLastFaultScanSummary(faults, QStringLiteral("7/8 modules online · 1 fault(s) (14:03:40.9)"));
        // After a clear, each online module carries an outcome: cleared, failed or rejected. One
        // ABS fault remains listed.
        A::setModuleResults(faults, {result("01", true, 0, O::cleared), result("02", true, 0, O::cleared),
                                     result("03", true, 1, O::failed), result("08", false, 0, O::none),
                                     result("09", true, 0, O::rejected), result("17", true, 0, O::cleared),
                                     result("19", true, 0, O::cleared), result("53", true, 0, O::cleared)});
        A::setFaultCodes(faults, {fault("00283", S::tp20, 0x23, "ABS wheel speed sensor front left (G47): no signal", "03", "ABS / ESP", false)});
        ok &= save(window, dir, QStringLiteral("faults-after-clear"));

        // A scan that read nothing wrong but missed four modules: not a clean car.
        const auto incomplete = [&](const char *code) {
            KLModuleScanResult r = result(code, false, 0, O::none);
            r.incomplete = true;
            return r;
        };
        A::setLastFaultScanSummary(faults, QStringLiteral("4/8 modules online · 0 fault(s) · 4 incomplete (14:05:12.3)"));
        A::setModuleResults(faults, {result("01", true, 0, O::none), result("02", true, 0, O::none), incomplete("03"),
                                     result("08", false, 0, O::none), incomplete("09"), result("17", true, 0, O::none),
                                     incomplete("19"), incomplete("53")});
        A::setFaultCodes(faults, {});
        // The unread list names the same four modules that are marked incomplete above.
        A::setUnreadModules(faults, {QStringLiteral("03 ABS"), QStringLiteral("09 Central"), QStringLiteral("19 Gateway"),
                                     QStringLiteral("53 EPB")});
        ok &= save(window, dir, QStringLiteral("faults-unread"));

        // The re-scan after Clear All, stopped by the link as it reached ABS: the modules it did
        // not reach keep the clear's rows, ABS its fault.
        A::setLastFaultScanSummary(
            faults, QStringLiteral("Scan stopped — link ended · 2/8 modules read · not reached: 03 · 08 · 09 · 17 · 19 · 53"));
        // The same module rows as after the clear. They pair with the six-module unread list and
        // the stopped summary.
        A::setModuleResults(faults, {result("01", true, 0, O::cleared), result("02", true, 0, O::cleared),
                                     result("03", true, 0, O::failed), result("08", false, 0, O::none),
                                     result("09", true, 0, O::cleared), result("17", true, 0, O::cleared),
                                     result("19", true, 0, O::cleared), result("53", true, 0, O::cleared)});
        A::setFaultCodes(faults, {fault("00283", S::tp20, 0x23, "ABS wheel speed sensor front left (G47): no signal", "03", "ABS / ESP", false)});
        A::setUnreadModules(faults, {QStringLiteral("03 ABS"), QStringLiteral("08 Climate"), QStringLiteral("09 Central"),
                                     QStringLiteral("17 Cluster"), QStringLiteral("19 Gateway"), QStringLiteral("53 EPB")});
        ok &= save(window, dir, QStringLiteral("faults-rescan-stopped"));

        // The re-scan after Clear All read ABS too late (the engine turns, and ABS had refused its
        // clear): its row says so with the clear's outcome, and its known fault stays listed.
        KLModuleScanResult lateAbs = incomplete("03");
        // Incomplete but carrying one fault and a failed clear, so its row shows both the late
        // read and the clear's outcome.
        lateAbs.faultCount = 1;
        lateAbs.clearOutcome = O::failed;
        KLModuleScanResult cluster = result("17", true, 0, O::cleared);
        // The cluster reports UDS instead of TP 2.0, so both protocol labels appear in one
        // picture.
        cluster.proto = KLModuleScanResult::ProtocolUsed::uds;
        A::setLastFaultScanSummary(faults, QStringLiteral("1/2 modules online · 1 fault(s) · 1 incomplete (14:07:31.2)"));
        A::setModuleResults(faults, {lateAbs, cluster});
        A::setUnreadModules(faults, {QStringLiteral("03 ABS")});
        // These six module addresses are toggled before the shot and toggled again after it. Two
        // toggles put each selection back where it was.
        const QList<int> others{0x01, 0x02, 0x08, 0x09, 0x19, 0x53};
        for (int dest : others)
            store.toggleModuleSelection(dest);
        ok &= save(window, dir, QStringLiteral("faults-rescan-late"));
        for (int dest : others)
            store.toggleModuleSelection(dest);
        // Everything this block set is emptied before the Dyno block.
        A::setFaultCodes(faults, {});
        A::setUnreadModules(faults, {});
        A::setModuleResults(faults, {});
        A::clearFaultLog(faults);
    }

    // The Dyno screen: idle with saved pulls, armed, recording, completed with a compare run.
    {
        auto &dyno = *store.dyno();
        // Each run gets a fresh id and a time a number of minutes before one fixed moment, which
        // orders the runs by age. The peaks use a strict >, so the first point reaching a maximum
        // keeps its rpm. kw is then filled in for every point from hp.
        const auto runOf = [](const char *label, double scale, int minutesAgo) {
            KLDynoRun run;
            run.id = QUuid::createUuid();
            run.date = QDateTime(QDate(2026, 3, 14), QTime(16, 40)).addSecs(-60 * minutesAgo);
            run.mapLabel = QLatin1String(label);
            run.points = pullPoints(scale);
            for (const KLDynoPoint &p : run.points) {
                if (p.hp > run.peakHp) {
                    run.peakHp = p.hp;
                    run.peakHpRpm = p.rpm;
                    // peakKw is taken from the peak hp with the same factor used for each point's
                    // kw below.
                    run.peakKw = p.hp * 0.73549875;
                }
                if (p.nm > run.peakNm) {
                    run.peakNm = p.nm;
                    run.peakNmRpm = p.rpm;
                }
            }
            for (KLDynoPoint &p : run.points)
                p.kw = p.hp * 0.73549875;
            return run;
        };
        // Four runs with scales from 1.0 down to 0.78, aged 3, 14, 41 and 95 minutes, so the
        // newest has the strongest curve.
        const QList<KLDynoRun> runs{runOf("MAP 4", 1.0, 3), runOf("MAP 3", 0.93, 14), runOf("MAP 2", 0.85, 41),
                                    runOf("MAP 1", 0.78, 95)};
        store.setSelectedTab(KLAppStore::Tab::dyno);
        A::setSavedDynoRuns(dyno, runs);
        A::setLiveGear(*store.live(), 26.5, false);
        A::setDynoState(dyno, KLDynoState::idle());
        // An empty curve with zero peaks, so the idle shot shows the saved runs and no current
        // pull.
        A::setDynoCurve(dyno, {}, 0, 0, 0, 0, 0);
        A::setCompareDynoRun(dyno, std::nullopt);
        ok &= save(window, dir, QStringLiteral("dyno-idle-saved-runs"));

        A::setDynoState(dyno, KLDynoState::armed());
        ok &= save(window, dir, QStringLiteral("dyno-armed"));

        // The first 17 points run from 1600 to 3200 rpm. The live rpm of 3287 sits just past the
        // last recorded point.
        const QList<KLDynoPoint> partial = runs.first().points.mid(0, 17);
        A::setDynoState(dyno, KLDynoState::recording(61));
        A::setRpm(*store.live(), 3287);
        A::setDynoCurve(dyno, partial, 0, 0, 0, 0, 0);
        ok &= save(window, dir, QStringLiteral("dyno-recording"));

        // A reference into runs, which stays valid to the end of the block because runs is const
        // and outlives it.
        const KLDynoRun &latest = runs.first();
        A::setDynoState(dyno, KLDynoState::completed());
        A::setLiveGear(*store.live(), 30.2, true);
        A::setDynoCurve(dyno, latest.points, latest.peakHp, latest.peakKw, latest.peakNm, latest.peakHpRpm, latest.peakNmRpm);
        // runs.at(2) is the MAP 2 run at scale 0.85, drawn as the compare curve under the latest
        // MAP 4 run.
        A::setCompareDynoRun(dyno, runs.at(2));
        ok &= save(window, dir, QStringLiteral("dyno-completed-compare"));
        // Shot only if an item named dynoView exists. It is scrolled to the end, clamped at 0, and
        // then back to the top.
        if (QQuickItem *view = findItem(window->contentItem(), QStringLiteral("dynoView"))) {
            view->setProperty("contentY", std::max(0.0, view->property("contentHeight").toDouble() - view->height()));
            ok &= save(window, dir, QStringLiteral("dyno-completed-compare-list"));
            view->setProperty("contentY", 0.0);
        }
        // Every piece of dyno state set above is reset, along with rpm, before the Drag block.
        A::setDynoState(dyno, KLDynoState::idle());
        A::setDynoCurve(dyno, {}, 0, 0, 0, 0, 0);
        A::setCompareDynoRun(dyno, std::nullopt);
        A::setSavedDynoRuns(dyno, {});
        A::setRpm(*store.live(), 0);
    }

    // The Drag screen: each discipline armed, a run timing, finished with records, GPS denied.
    {
        // Bound once, so the lambdas and setters below work on the same drag part.
        auto &drag = *store.drag();
        store.setSelectedTab(KLAppStore::Tab::drag);
        settle(100); // the screen asks for the GPS as it appears; its answer comes before ours
        // Sets the state and copies its elapsedSec into the separate elapsed value, so the timer
        // readout agrees with the state.
        const auto state = [&](const KLDragState &s) {
            A::setDragState(drag, s);
            A::setDragElapsedSec(drag, s.elapsedSec);
        };
        // Sets speed, peak g and distance together, since each shot wants a consistent triple.
        const auto readings = [&](double kmh, double g, double m) {
            A::setCurrentDragSpeedKmh(drag, kmh);
            A::setDragPeakG(drag, g);
            A::setDragDistanceM(drag, m);
        };
        A::setGpsStatusText(drag, QStringLiteral("GPS Active"));
        A::setGpsAccuracyM(drag, 2.4);
        A::setGpsHz(drag, 10.0);
        // The source and discipline are chosen through the store, and then the armed message is
        // built for a start at 0 km/h.
        store.setDragSource(QStringLiteral("GPS"));
        store.setDragDiscipline(QStringLiteral("0–100 km/h"));
        state(KLDragState::armed(KLDragTimer::armedMessage(0, true)));
        ok &= save(window, dir, QStringLiteral("drag-0-100-armed"));
        store.setDragDiscipline(QStringLiteral("100–200 km/h"));
        // The second discipline is armed for a start at 100 km/h while moving at 72.4, below that
        // start.
        state(KLDragState::armed(KLDragTimer::armedMessage(100, true)));
        readings(72.4, 0, 0);
        ok &= save(window, dir, QStringLiteral("drag-100-200-armed"));
        store.setDragDiscipline(QStringLiteral("Rolling"));
        // Rolling from 80 to 120 km/h; the armed message is built for 80, the start speed.
        store.setRollingStartKmh(80);
        store.setRollingEndKmh(120);
        state(KLDragState::armed(KLDragTimer::armedMessage(80, true)));
        ok &= save(window, dir, QStringLiteral("drag-rolling-armed"));

        store.setDragDiscipline(QStringLiteral("0–100 km/h"));
        // Back to 0–100 and running at 4.37 s, with readings partway through the run.
        state(KLDragState::running(4.37));
        readings(71.9, 0.62, 48.3);
        ok &= save(window, dir, QStringLiteral("drag-running"));

        // Fourteen records. Indexes 3, 8 and 13 are 60–130 and the rest 0–100. Indexes 1, 4, 7, 10
        // and 13 come from OBD and the others from GPS. Time, peak g and distance step with i; i =
        // 13 gives 9.83 s, 0.45 g and 129.0 m.
        QList<KLDragRecord> records;
        const char *maps[] = {"MAP 2", "MAP 1", "MAP 3", "MAP 2"};
        for (int i = 0; i < 14; ++i) {
            KLDragRecord r;
            r.id = QUuid::createUuid();
            r.discipline = i % 5 == 3 ? QStringLiteral("60–130 km/h") : QStringLiteral("0–100 km/h");
            r.source = i % 3 == 1 ? QStringLiteral("OBD 010D") : QStringLiteral("GPS");
            r.mapLabel = QLatin1String(maps[i % 4]);
            r.elapsedSec = 6.84 + 0.23 * i;
            r.peakG = 0.58 - 0.01 * i;
            r.distanceM = 101.7 + 2.1 * i;
            records << r;
        }
        A::setDragRecords(drag, records);
        // Finished at 6.84 s, the same time as record 0, with readings to match.
        state(KLDragState::finished(6.84));
        readings(100.3, 0.58, 101.7);
        ok &= save(window, dir, QStringLiteral("drag-finished"));
        // The view is looked up fresh for the scroll to the end and again for the return to the
        // top. If it is missing, both shots are taken unscrolled.
        const auto dragView = [&] { return findItem(window->contentItem(), QStringLiteral("dragView")); };
        if (QQuickItem *view = dragView())
            view->setProperty("contentY", std::max(0.0, view->property("contentHeight").toDouble() - view->height()));
        ok &= save(window, dir, QStringLiteral("drag-finished-records"));
        if (QQuickItem *view = dragView())
            view->setProperty("contentY", 0.0);

        // Records and state are cleared, and the GPS reports a denial with poor accuracy and no
        // rate, for the denied shot.
        A::setDragRecords(drag, {});
        state(KLDragState::idle());
        readings(0, 0, 0);
        A::setGpsStatusText(drag, QStringLiteral("GPS Permission Denied — enable in iOS Settings"));
        A::setGpsAccuracyM(drag, 99);
        A::setGpsHz(drag, 0);
        ok &= save(window, dir, QStringLiteral("drag-gps-denied"));
    }

    // The shared panels on a page of their own.
    QQmlComponent page(&engine);
    // The URL places the inline page in the output directory. It only gives the component a base
    // for resolving paths and for error messages, and no file is written there.
    page.setData(panelsPage, QUrl::fromLocalFile(dir.absoluteFilePath(QStringLiteral("Panels.qml"))));
    // Waits in 10 ms steps while the component is still loading its imports, because create needs
    // a component that is ready.
    while (page.isLoading())
        settle(10);
    // The created window is owned by the unique_ptr and destroyed when main returns.
    std::unique_ptr<QObject> panels(page.create());
    // If create fails or the root is not a window, the component's errors go to stderr and the run
    // is marked failed.
    if (auto *panelsWindow = qobject_cast<QQuickWindow *>(panels.get()))
        ok &= save(panelsWindow, dir, QStringLiteral("panels"));
    else {
        for (const auto &e : page.errors())
            std::fprintf(stderr, "screenshots: %s\n", qPrintable(e.toString()));
        ok = false;
    }

    // The chart page is loaded the same way as the panels page, waiting out loading before create.
    QQmlComponent chartComponent(&engine);
    chartComponent.setData(chartPage, QUrl::fromLocalFile(dir.absoluteFilePath(QStringLiteral("Chart.qml"))));
    while (chartComponent.isLoading())
        settle(10);
    std::unique_ptr<QObject> charts(chartComponent.create());
    if (auto *chartWindow = qobject_cast<QQuickWindow *>(charts.get())) {
        // Charts are found by their objectName, chart- followed by the Repeater's model string.
        const auto chart = [&](const char *name) {
            return findItem(chartWindow->contentItem(), QStringLiteral("chart-") + QLatin1String(name));
        };
        // The peaks start at 0 and take the maximum over the pull at scale 1.0.
        QList<KLDynoPoint> current = pullPoints(1.0);
        double peakHp = 0, peakNm = 0;
        for (const auto &p : current) {
            peakHp = std::max(peakHp, p.hp);
            peakNm = std::max(peakNm, p.nm);
        }
        // The compare run only needs a label and points. Its scale of 0.85 draws it under the
        // current curve.
        KLDynoRun saved;
        saved.mapLabel = QStringLiteral("MAP 2");
        saved.points = pullPoints(0.85);
        if (QQuickItem *c = chart("pull")) {
            c->setProperty("points", QVariant::fromValue(current));
            c->setProperty("peakHp", peakHp);
            c->setProperty("peakNm", peakNm);
            c->setProperty("compareRun", QVariant::fromValue(saved));
        }
        // A 200 rpm window with the single point at index 14, which is 1600 + 14 × 100 = 3000 rpm,
        // inside the window.
        if (QQuickItem *c = chart("narrow")) {
            c->setProperty("minRpm", 3000.0);
            c->setProperty("maxRpm", 3200.0);
            c->setProperty("points", QVariant::fromValue(current.mid(14, 1)));
        }
        // A window from 0 to 1e9 rpm over the full pull. The "empty" chart is left untouched, as
        // the state before any pull.
        if (QQuickItem *c = chart("wide")) {
            c->setProperty("minRpm", 0.0);
            c->setProperty("maxRpm", 1e9);
            c->setProperty("points", QVariant::fromValue(current));
            c->setProperty("peakHp", peakHp);
            c->setProperty("peakNm", peakNm);
        }
        // All four charts are in one window, so one grab holds them all.
        ok &= save(chartWindow, dir, QStringLiteral("dyno-chart"));
    } else {
        for (const auto &e : chartComponent.errors())
            std::fprintf(stderr, "screenshots: %s\n", qPrintable(e.toString()));
        ok = false;
    }
    // 0 only if every save, and both inline pages, succeeded.
    return ok ? 0 : 1;
}
