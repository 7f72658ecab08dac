// The update check: version comparison, the feed record, and the check against a feed served on
// loopback, with every status text and toast, the start-up check and the request as sent.
#include "StoreFixture.h"
#include "FeatureTestAccess.h"
#include "ManualClock.h"
#include "store/AppStore.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Tone = KLToastMessage::Tone;

namespace {
constexpr int waitMs = 15000;

// A one-route HTTP server on 127.0.0.1: it keeps each request's head and answers with the status
// and body it is given, or holds the answer until release(), or never answers.
class FeedServer : public QObject
{
public:
    // In answer mode the reply goes out as soon as a request head is complete; hold parks the
    // socket until release(); silent records the head and never replies, which the timeout test
    // relies on.
    enum class Mode { answer, hold, silent };
    Mode mode = Mode::answer;
    int status = 200;
    QByteArray body;
    // Each entry is the text before the blank line that ends a head. Tests count the entries to
    // learn how many requests reached the server.
    QList<QByteArray> requests; // request heads, in arrival order

    // Must run before url(), because the port is only known once listening. Each accepted socket
    // gets its own readyRead handler bound to that socket.
    bool listen()
    {
        // The loop drains every pending connection, since one newConnection signal can stand for
        // several.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onRead(s); });
        });
        // Port 0 lets the system choose a free port, so the feed URL is only fixed after this call
        // succeeds.
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const
    {
        // The path here is the one requestAsSent expects on the request line.
        return QUrl(QStringLiteral("http://127.0.0.1:%1/uploads/kylith-switcher-latest.json").arg(m_server.serverPort()));
    }
    void release()
    {
        // std::exchange empties m_held before answering. The null check skips sockets destroyed
        // while parked.
        for (const auto &s : std::exchange(m_held, {}))
            if (s)
                answer(s);
    }

private:
    void onRead(QTcpSocket *s)
    {
        // operator[] creates an empty buffer on a socket's first read. Bytes accumulate because a
        // head may arrive over several readyRead signals.
        QByteArray &buffer = m_buffers[s];
        buffer += s->readAll();
        // Without the blank line the head is incomplete, so nothing is recorded until more bytes
        // arrive.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        requests << buffer.left(end);
        // Cleared so a later head on the same socket is found from the start.
        buffer.clear();
        // Silent mode matches neither branch: the head is recorded, nothing is written and the
        // socket stays open.
        if (mode == Mode::answer)
            answer(s);
        else if (mode == Mode::hold)
            m_held << s;
    }
    void answer(QTcpSocket *s)
    {
        // Content-Length plus Connection: close tell the client where the body ends. For example,
        // status 404 with an empty body sends "HTTP/1.1 404 X" and "Content-Length: 0".
        s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    // QPointer turns null if a parked socket is deleted, which release() checks before writing.
    QList<QPointer<QTcpSocket>> m_held;
};

// build is spliced in unquoted, so the caller passes raw JSON: "150" makes a number and "\"150\""
// a string. extra lands after changelog and must begin with a comma. For example, feed("1.5.0",
// "150") gives {"version":"1.5.0","build":150,...}.
QByteArray feed(const QString &version, const QString &build, const QString &extra = {})
{
    return QStringLiteral("{\"version\":\"%1\",\"build\":%2,\"android_url\":\"https://dl.example/a.apk\","
                          "\"ios_url\":\"https://dl.example/a.ipa\",\"changelog\":\"Faster map switch\"%3}")
        .arg(version, build, extra)
        .toUtf8();
}
} // namespace

// init and cleanup give every test a fresh server, clock and store. The expected texts show the
// running release as v1.4.0, build 140.
class TestAppStoreUpdate : public QObject
{
    Q_OBJECT

    FeedServer *server = nullptr;
    // The same clock goes into the store's environment, so advancing it here is what fires the
    // start-up check.
    std::shared_ptr<KLManualClock> clock;
    std::unique_ptr<KLAppStore> store;
    // Only non-null active toasts are recorded; the store clearing its toast adds nothing.
    QStringList toasts; // every toast, "title | detail"
    // The settings file lives in this temporary directory, removed when the test object goes.
    QTemporaryDir settingsDir;

    KLUpdateFeature &update() { return *store->update(); }
    // Replaces any existing store, and clears toasts so only the new store's toasts count.
    // updateHostName is the name the status text shows while checking, separate from the feed
    // URL's host 127.0.0.1.
    void makeStore(const QUrl &feedUrl)
    {
        // Preferences of the test's own: the store reads and writes them from its start.
        KLAppStoreEnvironment env = kltest::offlineEnvironment(settingsDir.filePath(QStringLiteral("settings.ini")));
        env.clock = clock;
        env.updateFeedUrl = feedUrl;
        env.updateHostName = QStringLiteral("updates.kylith.example");
        store = std::make_unique<KLAppStore>(env);
        toasts.clear();
        connect(store.get(), &KLAppStore::activeToastChanged, this, [this] {
            if (const auto &t = store->activeToast())
                toasts << t->title() + QStringLiteral(" | ") + t->detail();
        });
    }
    // manual true plays a tap on Check Updates, false the automatic check. Returns whether the
    // check finished within waitMs.
    bool check(bool manual) { return kltest::finish(store->checkForUpdates(manual), waitMs); }

private slots:
    void init()
    {
        // The store is built after listen(), so its feed URL carries the real port.
        server = new FeedServer;
        QVERIFY(server->listen());
        clock = std::make_shared<KLManualClock>();
        makeStore(server->url());
    }
    void cleanup()
    {
        // The store goes before the server it talks to.
        store.reset();
        delete server;
    }

    // Each row is judged against v1.4.0 build 140. Pieces are compared as numbers: "1.10.0" beats
    // 1.4.0 because 10 > 4. A piece that does not parse whole is dropped, so "v1.5.0" reads as 5.0
    // (newer) and "1.5\n" as 1 (older). A higher build alone counts as newer, as with 1.3.9 build
    // 141.
    void versions_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("build");
        QTest::addColumn<bool>("newer");
        QTest::newRow("same") << "1.4.0" << 140 << false;
        QTest::newRow("missing third number") << "1.4" << 140 << false;
        QTest::newRow("older, higher build") << "1.3.9" << 141 << true;
        QTest::newRow("numbers, not texts") << "1.10.0" << 100 << true;
        QTest::newRow("suffix piece dropped") << "1.4.0-beta" << 140 << false;
        QTest::newRow("prefix piece dropped") << "v1.5.0" << 140 << true;
        QTest::newRow("empty pieces add nothing") << ".1..4.0." << 140 << false;
        QTest::newRow("fourth number") << "1.4.0.1" << 140 << true;
        QTest::newRow("signed piece") << "1.+5" << 140 << true;
        QTest::newRow("beyond 64 bits dropped") << "1.4.99999999999999999999" << 140 << false;
        QTest::newRow("older") << "1.3.99" << 140 << false;
        QTest::newRow("final newline dropped") << "1.5\n" << 140 << false;
    }
    void versions()
    {
        QFETCH(QString, version);
        QFETCH(int, build);
        QFETCH(bool, newer);
        KLAppUpdateInfo info;
        info.version = version;
        info.build = build;
        // isNewerThanRunning is static and needs only version and build, so no store or request is
        // involved.
        QCOMPARE(KLUpdateFeature::isNewerThanRunning(info), newer);
    }

    // An invalid QVariant in the mandatory column means the field must be absent; JSON null
    // decodes as absent too. Types are strict: build must be a whole number, version a string,
    // changelog present. Unknown members are ignored.
    void feedRecord_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QVariant>("mandatory");
        QTest::newRow("no mandatory") << feed("1.5.0", "150") << true << QVariant();
        QTest::newRow("mandatory null") << feed("1.5.0", "150", ",\"mandatory\":null") << true << QVariant();
        QTest::newRow("mandatory true, extra member") << feed("1.5.0", "150", ",\"mandatory\":true,\"x\":[1]") << true << QVariant(true);
        QTest::newRow("mandatory as text") << feed("1.5.0", "150", ",\"mandatory\":\"yes\"") << false << QVariant();
        QTest::newRow("build as text") << feed("1.5.0", "\"150\"") << false << QVariant();
        QTest::newRow("build fraction") << feed("1.5.0", "150.5") << false << QVariant();
        QTest::newRow("version as number") << QByteArray("{\"version\":1.5,\"build\":150,\"android_url\":\"\",\"ios_url\":\"\",\"changelog\":\"\"}") << false << QVariant();
        QTest::newRow("changelog missing") << QByteArray("{\"version\":\"1.5\",\"build\":150,\"android_url\":\"\",\"ios_url\":\"\"}") << false << QVariant();
        QTest::newRow("array") << QByteArray("[]") << false << QVariant();
        QTest::newRow("not json") << QByteArray("<html>") << false << QVariant();
    }
    void feedRecord()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QFETCH(QVariant, mandatory);
        const auto info = KLAppUpdateInfo::fromJson(body);
        QCOMPARE(info.has_value(), decodes);
        // Only decodable rows reach the field checks. Every such row uses feed("1.5.0", "150"), so
        // the fixed expectations below fit all of them.
        if (!info)
            return;
        QCOMPARE(info->version, QStringLiteral("1.5.0"));
        QCOMPARE(info->build, 150);
        QCOMPARE(info->iosUrl, QStringLiteral("https://dl.example/a.ipa"));
        QCOMPARE(info->changelog, QStringLiteral("Faster map switch"));
        QCOMPARE(info->mandatory.has_value(), mandatory.isValid());
        if (mandatory.isValid())
            QCOMPARE(*info->mandatory, mandatory.toBool());
    }

    // Expected rule: a feed may be https on any host, or http only to IPv4 or IPv6 loopback. A
    // download link must be https. Scheme case does not matter.
    void addresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("feed");     // fetched as the feed
        QTest::addColumn<bool>("download"); // handed to the system as the download link
        QTest::newRow("https") << "https://updates.kylith.example/uploads/a.json" << true << true;
        QTest::newRow("https upper case") << "HTTPS://dl.kylith.example/a.ipa" << true << true;
        QTest::newRow("http elsewhere") << "http://updates.kylith.example/a.json" << false << false;
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/a.json" << true << false;
        QTest::newRow("http loopback v6") << "http://[::1]:8080/a.json" << true << false;
        QTest::newRow("file") << "file:///etc/passwd" << false << false;
        QTest::newRow("other handler") << "itms-services://?action=download" << false << false;
        QTest::newRow("no host") << "https:///a.ipa" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("not a url") << "https://exa mple.com/" << false << false;
    }
    void addresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, feed);
        QFETCH(bool, download);
        // StrictMode makes the URL with a space invalid before the feed check sees it. The
        // download check takes the raw string.
        QCOMPARE(KLUpdateFeature::isAcceptableFeedUrl(QUrl(url, QUrl::StrictMode)), feed);
        QCOMPARE(KLUpdateFeature::isOpenableDownloadUrl(url), download);
    }

    // Rows pair manual and automatic checks against the same reply. Automatic checks stay quiet on
    // failure and keep the up-to-date text. Manual ones name the cause: a 404 reads "Update server
    // unavailable", an undecodable body "Offline". A newer release opens the sheet only when
    // manual, and toasts only when automatic.
    void check_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QString>("toast"); // empty: none
        QTest::addColumn<bool>("offered");  // availableUpdate set
        QTest::addColumn<bool>("sheet");
        const QString upToDate = QStringLiteral("v1.4.0 (Build 140) · Up to date");
        QTest::newRow("manual, up to date") << true << 200 << feed("1.4.0", "140") << upToDate
                                            << "Up to Date | Kylith Dadu v1.4.0 is the latest release" << false << false;
        QTest::newRow("automatic, up to date") << false << 200 << feed("1.4", "140") << upToDate << "" << false << false;
        QTest::newRow("manual, newer build") << true << 200 << feed("1.3.9", "141")
                                             << "Update available: v1.3.9 (Build 141)" << "" << true << true;
        QTest::newRow("automatic, newer version") << false << 200 << feed("1.10.0", "100")
                                                  << "Update available: v1.10.0 (Build 100)"
                                                  << "Update v1.10.0 Available | Tap banner in Connect tab to install" << true << false;
        QTest::newRow("manual, 404") << true << 404 << QByteArray() << "v1.4.0 · Update server unavailable"
                                     << "Update Check | Could not reach update feed (offline?)" << false << false;
        QTest::newRow("automatic, 404") << false << 404 << QByteArray() << upToDate << "" << false << false;
        QTest::newRow("manual, build as text") << true << 200 << feed("1.5.0", "\"150\"") << "v1.4.0 · Offline"
                                               << "Offline | Connect to internet to check for updates" << false << false;
        QTest::newRow("automatic, build as text") << false << 200 << feed("1.5.0", "\"150\"") << upToDate << "" << false << false;
    }
    void check()
    {
        QFETCH(bool, manual);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, statusText);
        QFETCH(QString, toast);
        QFETCH(bool, offered);
        QFETCH(bool, sheet);
        server->status = status;
        server->body = body;
        // The spy exists before the check starts, so it sees both the on and off transitions.
        QSignalSpy checking(&update(), &KLUpdateFeature::isCheckingUpdateChanged);
        QVERIFY(check(manual));

        QCOMPARE(server->requests.size(), 1);
        QCOMPARE(update().updateStatusText(), statusText);
        QCOMPARE(toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
        QCOMPARE(update().availableUpdate().has_value(), offered);
        QCOMPARE(update().showUpdateSheet(), sheet);
        QCOMPARE(checking.size(), 2); // on, then off
        QVERIFY(!update().isCheckingUpdate());
        if (offered)
            QCOMPARE(update().availableUpdate()->changelog, QStringLiteral("Faster map switch"));
    }

    // The first status text names updateHostName, not the feed URL's host. Headers are lower-cased
    // so the match ignores the client's casing. The user agent carries the running version and
    // "ios".
    void requestAsSent()
    {
        server->body = feed("1.4.0", "140");
        QStringList texts;
        connect(&update(), &KLUpdateFeature::updateStatusTextChanged, this,
                [this, &texts] { texts << update().updateStatusText(); });
        QVERIFY(check(true));
        QCOMPARE(texts.value(0), QStringLiteral("Checking updates.kylith.example..."));
        QCOMPARE(server->requests.size(), 1);
        // Splitting on '\n' leaves each trailing '\r', which trimmed() removes.
        const QList<QByteArray> lines = server->requests.first().split('\n');
        QCOMPARE(lines.first().trimmed(), QByteArray("GET /uploads/kylith-switcher-latest.json HTTP/1.1"));
        QStringList headers;
        for (const QByteArray &line : lines.mid(1))
            headers << QString::fromLatin1(line.trimmed()).toLower();
        QVERIFY2(headers.contains(QStringLiteral("user-agent: kylith/1.4.0 (ios)")), qPrintable(headers.join('\n')));
        QVERIFY2(headers.contains(QStringLiteral("cache-control: no-cache")), qPrintable(headers.join('\n')));
    }

    // A failed check keeps the release found before, and the status line of a failed automatic check.
    void failureKeepsTheOffer()
    {
        // The first, automatic check finds 1.5.0 and stores it as the offer.
        server->body = feed("1.5.0", "150");
        QVERIFY(check(false));
        QVERIFY(update().availableUpdate());
        const QString found = update().updateStatusText();
        // From here the server fails. The automatic check then leaves both the offer and the
        // status line alone, while the manual one rewrites only the status line.
        server->status = 500;
        QVERIFY(check(false));
        QVERIFY(update().availableUpdate());
        QCOMPARE(update().updateStatusText(), found);
        QVERIFY(check(true));
        QVERIFY(update().availableUpdate());
        QCOMPARE(update().updateStatusText(), QStringLiteral("v1.4.0 · Update server unavailable"));
    }

    void secondCheckWhileOneRuns()
    {
        // Hold keeps the first, automatic check pending so the manual check meets a running one.
        server->mode = FeedServer::Mode::hold;
        server->body = feed("1.4.0", "140");
        auto first = store->checkForUpdates(false);
        QVERIFY(update().isCheckingUpdate());
        QVERIFY(check(true)); // returns at once, asks nothing
        // Waiting for the first head means release() has a parked socket to answer.
        QVERIFY(kltest::waitUntil([this] { return server->requests.size() == 1; }, waitMs));
        server->release();
        QVERIFY(kltest::finish(std::move(first), waitMs));
        // Still one request: the overlapping manual check sent nothing.
        QCOMPARE(server->requests.size(), 1);
        // The automatic check found the running release, which shows no toast, and the refused
        // manual check added none.
        QVERIFY(toasts.isEmpty()); // the automatic check's outcome: nothing to show
    }

    void timeout()
    {
        // The server never answers, and the timeout is cut to 300 ms. The timed-out manual check
        // then reports Offline, just like an undecodable feed.
        server->mode = FeedServer::Mode::silent;
        KLFeatureTestAccess::setUpdateTimeoutMs(update(), 300);
        QVERIFY(check(true));
        QCOMPARE(server->requests.size(), 1);
        QCOMPARE(update().updateStatusText(), QStringLiteral("v1.4.0 · Offline"));
        QCOMPARE(toasts, QStringList{QStringLiteral("Offline | Connect to internet to check for updates")});
    }

    void startupCheckAfterItsDelay()
    {
        server->body = feed("1.5.0", "150");
        // One millisecond short of the delay. The spin gives the event loop time to prove nothing
        // starts early.
        clock->advance(KLUpdateFeature::startupDelayMs - 1);
        kltest::spin(50);
        QVERIFY(server->requests.isEmpty());
        QVERIFY(!update().isCheckingUpdate());
        clock->advance(1);
        // Reaching the delay exactly starts the check at once, before any event-loop spin.
        QVERIFY(update().isCheckingUpdate());
        QVERIFY(kltest::waitUntil([this] { return !update().isCheckingUpdate(); }, waitMs));
        QCOMPARE(server->requests.size(), 1);
        // A start-up check counts as automatic: a newer release gives the toast and no sheet.
        QCOMPARE(toasts, QStringList{QStringLiteral("Update v1.5.0 Available | Tap banner in Connect tab to install")});
        QVERIFY(!update().showUpdateSheet());
    }

    // No address, or one the check may not fetch: nothing is asked. The start-up check stays
    // quiet; a tap on Check Updates says why nothing happens.
    void unusableAddress_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("none") << QUrl();
        QTest::newRow("plain http elsewhere") << QUrl(QStringLiteral("http://updates.kylith.example/a.json"));
        QTest::newRow("file") << QUrl(QStringLiteral("file:///tmp/feed.json"));
    }
    void unusableAddress()
    {
        QFETCH(QUrl, url);
        // The store is rebuilt with this row's address. The server from init still listens, but
        // nothing points at it, so its request list must stay empty.
        makeStore(url);
        QSignalSpy checking(&update(), &KLUpdateFeature::isCheckingUpdateChanged);
        // The start-up check's moment passes with no checking transition and the up-to-date text
        // unchanged.
        clock->advance(KLUpdateFeature::startupDelayMs);
        kltest::spin(10);
        QCOMPARE(update().updateStatusText(), QStringLiteral("v1.4.0 (Build 140) · Up to date"));
        QVERIFY(check(true));
        // A manual tap changes only the status text. It shows no toast and never toggles the
        // checking flag.
        QCOMPARE(update().updateStatusText(), QStringLiteral("v1.4.0 · No update feed configured"));
        QCOMPARE(checking.size(), 0);
        QVERIFY(toasts.isEmpty());
        QVERIFY(server->requests.isEmpty());
    }

    // The store goes while its request is under way, and while the start-up check waits.
    void storeGoesMidCheck()
    {
        // Hold keeps the request outstanding when the store is destroyed.
        server->mode = FeedServer::Mode::hold;
        store->startCheckForUpdates(true);
        QVERIFY(kltest::waitUntil([this] { return server->requests.size() == 1; }, waitMs));
        store.reset();
        // This second store is destroyed before the clock moves, so its start-up check is still
        // waiting.
        makeStore(server->url());
        store.reset();
        // Releasing answers a socket whose client is gone. The spin lets late events run; the test
        // has no assertions and only needs to finish.
        server->release();
        kltest::spin(50);
    }
};

// QTEST_MAIN supplies main, which runs every private slot with init before and cleanup after each.
QTEST_MAIN(TestAppStoreUpdate)
#include "tst_appstore_update.moc"
