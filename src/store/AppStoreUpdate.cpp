/*
 * Checks a web feed for a newer release of the app and reports the result on the store's update
 * feature. KLAppUpdateInfo::fromJson turns the feed body into a record, rejecting it whole if any
 * member has the wrong type. KLUpdateFeature compares that record with the running build and
 * version and decides which addresses may be fetched or opened. On KLAppStore, checkForUpdates
 * sends one request with limits on redirects and size, waits for it, and turns the outcome into
 * status text, a toast or the update sheet. m_update.m_request and m_update.m_startupWait are
 * shared with stopUpdateWork, which aborts the request or ends the start-up wait.
 */
#include "store/AppStore.h"

#include "link/Pending.h"
#include "store/TextLimits.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <cmath>

namespace {
// Feed texts are shown whole (the changelog scrolls), but a feed cannot fill memory or a toast.
constexpr qsizetype changelogLimit = 16384;
constexpr qsizetype urlLimit = 2048;

// Returns nullopt when the member is absent or not a JSON string, so a number or null counts as
// missing. Otherwise the text is passed through clipKeepingLines with the given limit.
std::optional<QString> stringMember(const QJsonObject &o, QLatin1StringView key, qsizetype limit)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return std::nullopt;
    return KLTextLimits::clipKeepingLines(v.toString(), limit);
}

// A piece that is not a whole signed integer is dropped rather than read as 0. For example,
// "1.3-beta.2" gives [1, 2] and "2.10" gives [2, 10].
QList<qint64> versionNumbers(const QString &text)
{
    // Anchored at the very ends: "$" alone also matches before a final newline.
    static const QRegularExpression integer(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    QList<qint64> numbers;
    for (const QString &piece : text.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        if (!integer.match(piece).hasMatch())
            continue;
        bool ok = false;
        // ok is false when the digits overflow qint64, so such a piece is dropped like a
        // non-number.
        const qint64 n = piece.toLongLong(&ok);
        if (ok)
            numbers.append(n);
    }
    return numbers;
}
} // namespace

// The body must be a JSON object with four string members and a whole-number build. Any other type
// for one of these rejects the whole feed, not just that member.
std::optional<KLAppUpdateInfo> KLAppUpdateInfo::fromJson(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();

    KLAppUpdateInfo info;
    const auto version = stringMember(o, QLatin1StringView("version"), KLTextLimits::value);
    const auto android = stringMember(o, QLatin1StringView("android_url"), urlLimit);
    const auto ios = stringMember(o, QLatin1StringView("ios_url"), urlLimit);
    const auto changelog = stringMember(o, QLatin1StringView("changelog"), changelogLimit);
    if (!version || !android || !ios || !changelog)
        return std::nullopt;
    // A whole number: JSON has only doubles, and one past 2^53 is no longer exact.
    const QJsonValue build = o.value(QLatin1StringView("build"));
    const double b = build.toDouble();
    if (!build.isDouble() || !std::isfinite(b) || std::trunc(b) != b || std::fabs(b) > 9007199254740992.0)
        return std::nullopt;
    const QJsonValue mandatory = o.value(QLatin1StringView("mandatory"));
    // If mandatory is absent or null, info keeps the value KLAppUpdateInfo starts with. Any other
    // non-bool value, such as the string "true", rejects the feed.
    if (mandatory.isBool())
        info.mandatory = mandatory.toBool();
    else if (!mandatory.isNull() && !mandatory.isUndefined())
        return std::nullopt;

    info.version = *version;
    // The bound above makes this conversion exact.
    info.build = qint64(b);
    info.androidUrl = *android;
    info.iosUrl = *ios;
    info.changelog = *changelog;
    return info;
}

// Compares position by position, and a missing position counts as 0. So "1.2" against "1.2.0" is
// not newer, while "1.10" against "1.9" is newer, because 10 > 9 as numbers.
bool KLUpdateFeature::isNewerVersion(const QString &candidate, const QString &current)
{
    const QList<qint64> a = versionNumbers(candidate);
    const QList<qint64> b = versionNumbers(current);
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i) {
        const qint64 x = a.value(i, 0);
        const qint64 y = b.value(i, 0);
        if (x != y)
            return x > y;
    }
    return false;
}

bool KLUpdateFeature::isNewerThanRunning(const KLAppUpdateInfo &info)
{
    // Either test is enough: a feed with a higher build but the same version still counts as
    // newer.
    return info.build > runningBuild || isNewerVersion(info.version, QString(runningVersion));
}

// Used both for the configured feed and for every redirect target. https is accepted for any host.
bool KLUpdateFeature::isAcceptableFeedUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // Plain http only to this machine, so that a feed can be served locally.
    return scheme == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

bool KLUpdateFeature::isOpenableDownloadUrl(const QString &text)
{
    // The link comes from the network: anything but an https page (a file: path, another app's
    // handler) is not opened.
    const QUrl url(text, QUrl::StrictMode);
    // StrictMode rejects malformed text instead of repairing it.
    return url.isValid() && url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty();
}

// ---- the check --------------------------------------------------------------------------------

QNetworkAccessManager *KLAppStore::network()
{
    // An injected manager takes precedence. Otherwise one is created on first use and parented to
    // the store.
    if (m_environment.network)
        return m_environment.network;
    if (!m_ownNetwork)
        m_ownNetwork = new QNetworkAccessManager(this);
    return m_ownNetwork;
}

QCoro::Task<> KLAppStore::checkForUpdatesAfterStartup()
{
    const auto guard = m_lifetime.guard();
    // stopUpdateWork cancels m_startupWait, which ends this sleep early.
    co_await klSleep(*m_clock, KLUpdateFeature::startupDelayMs, m_update.m_startupWait);
    // The store may be gone after the sleep, so nothing is touched unless the guard still holds.
    if (!guard)
        co_return;
    co_await checkForUpdates(false);
}

void KLAppStore::stopUpdateWork()
{
    // Aborting makes the reply finish with an error, so the waiting check resumes and takes its
    // failure path.
    m_update.m_startupWait.cancel();
    if (m_update.m_request)
        m_update.m_request->abort();
}

QCoro::Task<> KLAppStore::checkForUpdates(bool manual)
{
    // Only one check runs at a time. A second call returns without any status text.
    if (m_update.isCheckingUpdate())
        co_return;
    const QUrl feed = m_environment.updateFeedUrl;
    if (!KLUpdateFeature::isAcceptableFeedUrl(feed)) {
        // A tap on Check Updates gets an answer; the start-up check stays quiet.
        if (manual)
            m_update.setUpdateStatusText(QStringLiteral("v") + QString(KLUpdateFeature::runningVersion) +
                                         QStringLiteral(" · No update feed configured"));
        co_return;
    }

    const auto guard = m_lifetime.guard();
    const QString version(KLUpdateFeature::runningVersion);
    // Set for both manual and start-up checks, and cleared at the end of every outcome below.
    m_update.setIsCheckingUpdate(true);
    if (manual) {
        const QString host = m_environment.updateHostName.isEmpty() ? feed.host() : m_environment.updateHostName;
        m_update.setUpdateStatusText(QStringLiteral("Checking ") + host + QStringLiteral("..."));
    }

    QNetworkRequest request(feed);
    // The cache is bypassed both ways, so each check sees what the server serves now.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("User-Agent", QByteArray(KLUpdateFeature::userAgent.data(), KLUpdateFeature::userAgent.size()));
    // When the timeout expires, the request ends with an error and no HTTP status, which leads to
    // the Offline branch.
    request.setTransferTimeout(m_update.m_timeoutMs);
    // Each redirect must keep to the rules the feed address itself follows.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = network()->get(request);
    // Kept so that stopUpdateWork can abort it.
    m_update.m_request = reply;
    // Under UserVerifiedRedirectPolicy, a redirect is followed only after redirectAllowed is
    // emitted. A jump to a plain-http remote host is therefore aborted.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &to) {
        if (KLUpdateFeature::isAcceptableFeedUrl(to))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // The aborted reply may already carry status 200. It then reaches the broken-body branch
        // and is reported as offline.
        if (received > KLUpdateFeature::maxFeedBytes)
            reply->abort();
    });

    // Finished, or destroyed with its network access manager: either way the wait ends.
    KLPending<bool> finished;
    QObject::connect(reply, &QNetworkReply::finished, reply, [finished] { finished.resolve(true); });
    // Fires only when the reply is destroyed before it finished, for example along with its
    // manager.
    QObject::connect(reply, &QObject::destroyed, [finished] { finished.resolve(false); });
    const bool completed = co_await finished;
    // When completed is false, the reply is already gone. That is why the status below is read
    // only for a completed reply.
    if (completed)
        reply->deleteLater();
    if (!guard)
        co_return;

    // The start-up check stays silent on failure. A manual check gets an Offline status and a
    // warning toast.
    const auto failed = [&] {
        if (!manual)
            return;
        m_update.setUpdateStatusText(QStringLiteral("v") + version + QStringLiteral(" · Offline"));
        showToast(QStringLiteral("Offline"), QStringLiteral("Connect to internet to check for updates"),
                  KLToastMessage::Tone::warn);
    };

    const QVariant status = completed ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    if (!completed) {
        failed(); // the network access manager went away under the request
    } else if (reply->error() != QNetworkReply::NoError && !status.isValid()) {
        failed(); // no answer at all: no network, a timeout, TLS
    } else if (status.toInt() != 200) {
        if (manual) {
            m_update.setUpdateStatusText(QStringLiteral("v") + version + QStringLiteral(" · Update server unavailable"));
            showToast(QStringLiteral("Update Check"), QStringLiteral("Could not reach update feed (offline?)"),
                      KLToastMessage::Tone::warn);
        }
    } else if (reply->error() != QNetworkReply::NoError) {
        failed(); // a 200 whose body broke off
    } else if (const auto info = KLAppUpdateInfo::fromJson(reply->readAll()); !info) {
        failed();
    } else if (KLUpdateFeature::isNewerThanRunning(*info)) {
        m_update.setAvailableUpdate(*info);
        m_update.setUpdateStatusText(QStringLiteral("Update available: v") + info->version + QStringLiteral(" (Build ") +
                                     QString::number(info->build) + QLatin1Char(')'));
        if (manual)
            m_update.setShowUpdateSheet(true);
        else
            showToast(QStringLiteral("Update v") + info->version + QStringLiteral(" Available"),
                      QStringLiteral("Tap banner in Connect tab to install"), KLToastMessage::Tone::ok);
    } else {
        // Clears any update an earlier check had found.
        m_update.setAvailableUpdate(std::nullopt);
        m_update.setUpdateStatusText(KLUpdateFeature::upToDateText());
        if (manual)
            showToast(QStringLiteral("Up to Date"),
                      QStringLiteral("Kylith Dadu v%1 is the latest release").arg(KLUpdateFeature::runningVersion),
                      KLToastMessage::Tone::ok);
    }
    m_update.setIsCheckingUpdate(false);
}
