// Renders the window offscreen into PNG files, one per state worth looking at: each tab, a toast
// of each tone, the tachometer at rest, mid-range and pinned, the update sheet in its forms, and
// the shared panels. Not a test: scripts/screenshots runs it, a person looks at the pictures.
#include "FakeBleCentral.h"
#include "FeatureTestAccess.h"
#include "ManualClock.h"
#include "store/AppStore.h"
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
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

// Links the statically built Kylith.Ui module so the window and both inline pages can import it.
Q_IMPORT_QML_PLUGIN(Kylith_UiPlugin)

namespace {
using A = KLFeatureTestAccess;

// Runs a nested event loop for ms milliseconds so that queued bindings, layout and rendering
// happen before a grab; it only waits and does not check that anything has finished.
void settle(int ms = 30)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// By the visual tree: a loaded screen's items are not QObject children of the window.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    // Depth-first with each parent before its children, so the first item in that order with the
    // name wins; nullptr when none has it.
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// Waits 30 ms so the last change reaches the scene before the grab. A written path is printed to
// stdout; a null grab or a failed write goes to stderr and returns false, which main folds into
// its exit status.
bool save(QQuickWindow *window, const QDir &dir, const QString &name)
{
    settle();
    const QImage image = window->grabWindow();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The version and build are fixed, so the sheets differ only in changelog and the mandatory flag,
// which keeps its default unless asked for.
KLAppUpdateInfo release(bool mandatory, const QString &changelog)
{
    KLAppUpdateInfo info;
    info.version = QStringLiteral("1.5.0");
    info.build = 150;
    info.androidUrl = QStringLiteral("https://dl.kylith.example/kylith-1.5.0.apk");
    info.iosUrl = QStringLiteral("https://dl.kylith.example/kylith-1.5.0.ipa");
    info.changelog = changelog;
    if (mandatory)
        info.mandatory = true;
    return info;
}

// Covers section headers with and without a trailing note, triptychs of three, two and one item, a
// value long enough to shrink, and data plates with long rows and with no rows.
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

// 29 points from 1600 to 4400 rpm in steps of 100, with x running from 0 to 1 across them. At
// scale 1 the torque starts at 330 Nm and ends near 330 + 260 · sin 3.1 − 90 ≈ 251, rising in
// between; hp is derived from torque and rpm. A scale of 0.85 gives the lower saved pull.
QList<KLDynoPoint> pullPoints(double scale)
{
    QList<KLDynoPoint> points;
    for (double rpm = 1600; rpm <= 4400; rpm += 100) {
        const double x = (rpm - 1600) / 2800;
        KLDynoPoint p;
        p.rpm = rpm;
        p.nm = scale * (330 + 260 * std::sin(x * 3.1) - 90 * x);
        p.hp = p.nm * rpm / 7023.5;
        points << p;
    }
    return points;
}
} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // The Basic controls style keeps the pictures independent of the platform's default style.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Installed before anything renders, so the lock emoji in the redline toast has a face to draw
    // from.
    KLTheme::installFontFallbacks();
    // The first argument names the output directory; without it, "screenshots" under the working
    // directory is used, and it is created if missing.
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"));
    QDir().mkpath(dir.path());

    // A preferences file of its own: the screenshots never read or write the user's.
    QTemporaryDir settingsDir;
    KLAppStoreEnvironment env;
    env.settingsFile = settingsDir.filePath(QStringLiteral("settings.ini"));
    // Fakes stand in for Bluetooth, the clock and the haptics, so no hardware is touched.
    env.bleCentral = [] { return std::make_unique<KLFakeBleCentral>(); };
    env.clock = std::make_shared<KLManualClock>();
    env.haptics = std::make_shared<KLRecordingHaptics>();
    KLAppStore store(env);

    QQmlApplicationEngine engine;
    // Exits with 1 when the content view cannot be loaded.
    if (!klLoadContentView(engine, store))
        return 1;
    // With animations off, each grab shows the end state rather than a frame in mid-transition.
    engine.singletonInstance<KLUiSupport *>(qmlTypeId("Kylith.Ui", 1, 0, "Ui"))->setAnimationsEnabled(false);
    // The first root object is the window that every later grab of the app reads.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    settle(400); // the first screen's fade-in, started before animations went off
    bool ok = true;

    // One picture per tab, named tab-<enum number>-<lower-case title>.
    for (const auto tab : KLAppStore::allTabs) {
        store.setSelectedTab(tab);
        ok &= save(window, dir, QStringLiteral("tab-%1-%2").arg(int(tab)).arg(KLAppStore::tabTitle(tab).toLower()));
    }

    // Connected, on the Dadu tab with the immobilizer badge: the tachometer at three speeds.
    store.setSelectedTab(KLAppStore::Tab::live);
    // Values are set directly on the stores through the test access, with no real connection or
    // engine behind them.
    A::setIsConnected(*store.connection(), true);
    A::setBatteryVolts(*store.live(), 12.66);
    A::setAppliedMapSlot(*store.map(), 5);
    A::setControlSource(*store.map(), KLControlSource::obdApp);
    // Gives tachometer-0, tachometer-3000 and tachometer-7000.
    for (const double rpm : {0.0, 3000.0, 7000.0}) {
        A::setRpm(*store.live(), rpm);
        ok &= save(window, dir, QStringLiteral("tachometer-%1").arg(int(rpm)));
    }
    // Slot 2 and 0 rpm again, so the next block starts from a known state.
    A::setAppliedMapSlot(*store.map(), 2);
    A::setRpm(*store.live(), 0);

    // The Dadu screen: polling at idle, under full load (top and scrolled to the tiles), paused
    // with a cold engine.
    {
        auto &live = *store.live();
        // To the end of the screen, or back to its top.
        const auto scrollToEnd = [&](bool end) {
            // Does nothing unless an item named daduView is showing. The end position is
            // contentHeight minus the view's height, never below 0: content 1500 high in a 900
            // view scrolls to 600.
            if (QQuickItem *view = findItem(window->contentItem(), QStringLiteral("daduView")))
                view->setProperty("contentY", end ? std::max(0.0, view->property("contentHeight").toDouble() - view->height()) : 0.0);
        };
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

        // Full load is layered on the idle values, so fields not set again, such as the baro
        // pressure and the PID 49 pedal flag, keep their idle values.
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
        scrollToEnd(true);
        ok &= save(window, dir, QStringLiteral("dadu-full-load-tiles"));
        // Back to the top, so the next grab of this screen starts there.
        scrollToEnd(false);

        // Polling off, the cold-engine cap on, and the readings back to rest.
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
        // Both map flags are switched off again after the grab.
        A::setColdEngineCapped(*store.map(), false);
        A::setRpmConfirmedZero(*store.map(), false);
    }

    // A toast of each tone, over the Connect tab.
    store.setSelectedTab(KLAppStore::Tab::connect);
    // One toast per tone: the warn detail and the redline title are long enough to wrap, and info
    // has an empty detail.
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
        // The title and detail are decoded as UTF-8, so the dash and the lock emoji come through
        // intact.
        store.showToast(QString::fromUtf8(t.title), QString::fromUtf8(t.detail), t.tone);
        ok &= save(window, dir, QStringLiteral("toast-%1").arg(QLatin1String(t.name)));
    }
    // Clears the last toast so it does not show over the update sheets.
    store.dismissToast();

    // The update sheet: a normal release, a mandatory one, and one with a very long changelog.
    const QString longLog = QStringLiteral(
        "• Faster map switching on FD02 patches\n• Dyno: smoother torque curve\n• Drag: rolling start presets\n"
        "• Faults: clearer texts for the gearbox module\n• Fixed a rare disconnect on BLE adapters\n"
        "• Console keeps the last 120 lines\n• Many small layout fixes\n• Better GPS accuracy readout\n"
        "• Reworked adapter set-up for STN chips\n• New haptics for the immobilizer confirmation\n"
        "• Update check names the server it asks\n• Plain text everywhere: <b>no markup</b>\n"
        "• And one more line\n• And another\n• And the last one");
    const struct {
        const char *name;
        KLAppUpdateInfo info;
    } sheets[] = {
        {"sheet", release(false, QStringLiteral("Faster map switching on FD02 patches.\nSmoother dyno curves."))},
        {"sheet-mandatory", release(true, QStringLiteral("Security fix for the adapter link."))},
        {"sheet-long-changelog", release(true, longLog)},
    };
    for (const auto &s : sheets) {
        // Each sheet opens on its own release and closes again; the wait after closing lets the
        // drawer shut before the next one opens.
        A::setAvailableUpdate(*store.update(), s.info);
        store.update()->setShowUpdateSheet(true);
        settle(400); // the drawer's own open transition
        ok &= save(window, dir, QString::fromLatin1(s.name));
        store.update()->setShowUpdateSheet(false);
        settle(400);
    }

    // The shared panels on a page of their own.
    QQmlComponent page(&engine);
    // The URL gives the inline source a location in the output directory for messages and relative
    // lookups; no file is written there.
    page.setData(panelsPage, QUrl::fromLocalFile(dir.absoluteFilePath(QStringLiteral("Panels.qml"))));
    // Imports may load asynchronously, so create() is called only once loading has stopped.
    while (page.isLoading())
        settle(10);
    // Owning the created window here means it is destroyed before the engine, which was declared
    // earlier in main.
    std::unique_ptr<QObject> panels(page.create());
    // A null or non-window result means the page failed; its errors are printed and the run is
    // marked as failed.
    if (auto *panelsWindow = qobject_cast<QQuickWindow *>(panels.get()))
        ok &= save(panelsWindow, dir, QStringLiteral("panels"));
    else {
        for (const auto &e : page.errors())
            std::fprintf(stderr, "screenshots: %s\n", qPrintable(e.toString()));
        ok = false;
    }

    QQmlComponent chartComponent(&engine);
    chartComponent.setData(chartPage, QUrl::fromLocalFile(dir.absoluteFilePath(QStringLiteral("Chart.qml"))));
    while (chartComponent.isLoading())
        settle(10);
    std::unique_ptr<QObject> charts(chartComponent.create());
    if (auto *chartWindow = qobject_cast<QQuickWindow *>(charts.get())) {
        // Finds one of the four charts by the objectName the Repeater gives it, chart-<name>.
        const auto chart = [&](const char *name) {
            return findItem(chartWindow->contentItem(), QStringLiteral("chart-") + QLatin1String(name));
        };
        QList<KLDynoPoint> current = pullPoints(1.0);
        // The peaks are the largest hp and nm of the current pull; starting from 0 is enough
        // because every point is positive.
        double peakHp = 0, peakNm = 0;
        for (const auto &p : current) {
            peakHp = std::max(peakHp, p.hp);
            peakNm = std::max(peakNm, p.nm);
        }
        // A saved run at 85 % of the current torque, labelled MAP 2, is overlaid as the
        // comparison.
        KLDynoRun saved;
        saved.mapLabel = QStringLiteral("MAP 2");
        saved.points = pullPoints(0.85);
        // The "empty" chart is left as created, with no points.
        if (QQuickItem *c = chart("pull")) {
            c->setProperty("points", QVariant::fromValue(current));
            c->setProperty("peakHp", peakHp);
            c->setProperty("peakNm", peakNm);
            c->setProperty("compareRun", QVariant::fromValue(saved));
        }
        if (QQuickItem *c = chart("narrow")) {
            c->setProperty("minRpm", 3000.0);
            c->setProperty("maxRpm", 3200.0);
            // Index 14 is 1600 + 14 × 100 = 3000 rpm, the only point inside the 3000–3200 window.
            c->setProperty("points", QVariant::fromValue(current.mid(14, 1)));
        }
        if (QQuickItem *c = chart("wide")) {
            c->setProperty("minRpm", 0.0);
            c->setProperty("maxRpm", 1e9);
            c->setProperty("points", QVariant::fromValue(current));
            c->setProperty("peakHp", peakHp);
            c->setProperty("peakNm", peakNm);
        }
        ok &= save(chartWindow, dir, QStringLiteral("dyno-chart"));
    } else {
        for (const auto &e : chartComponent.errors())
            std::fprintf(stderr, "screenshots: %s\n", qPrintable(e.toString()));
        ok = false;
    }
    // Any failed grab, failed write or failed page makes the exit status 1.
    return ok ? 0 : 1;
}
