#pragma once
#include "store/BuildInfo.h"
#include "store/CancelToken.h"
#include "store/Feature.h"

#include <QByteArray>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

class QNetworkReply;

// One release as the update feed describes it.
class KLAppUpdateInfo
{
    Q_GADGET
    Q_PROPERTY(QString version MEMBER version CONSTANT)
    Q_PROPERTY(qint64 build MEMBER build CONSTANT)
    Q_PROPERTY(QString android_url MEMBER androidUrl CONSTANT)
    Q_PROPERTY(QString ios_url MEMBER iosUrl CONSTANT)
    Q_PROPERTY(QString changelog MEMBER changelog CONSTANT)
    // null in QML when the feed leaves it out
    Q_PROPERTY(QVariant mandatory READ mandatoryVariant CONSTANT)
public:
    QString version;
    qint64 build = 0;
    QString androidUrl;
    QString iosUrl;
    QString changelog;
    std::optional<bool> mandatory;

    bool operator==(const KLAppUpdateInfo &) const = default;
    QVariant mandatoryVariant() const { return mandatory ? QVariant(*mandatory) : QVariant::fromValue(nullptr); }

    // The feed's JSON object, members strictly typed; nullopt for anything else.
    static std::optional<KLAppUpdateInfo> fromJson(const QByteArray &body);
};
Q_DECLARE_METATYPE(KLAppUpdateInfo)

// store.update: the update check and the offer it found.
class KLUpdateFeature : public KLFeature
{
    Q_OBJECT
    // null in QML while no newer release is known
    Q_PROPERTY(QVariant availableUpdate READ availableUpdateVariant NOTIFY availableUpdateChanged)
    Q_PROPERTY(bool isCheckingUpdate READ isCheckingUpdate NOTIFY isCheckingUpdateChanged)
    Q_PROPERTY(QString updateStatusText READ updateStatusText NOTIFY updateStatusTextChanged)
    Q_PROPERTY(bool showUpdateSheet READ showUpdateSheet WRITE setShowUpdateSheet NOTIFY showUpdateSheetChanged)
public:
    using KLFeature::KLFeature;

    static constexpr QLatin1StringView runningVersion = KLBuildInfo::version;
    static constexpr int runningBuild = KLBuildInfo::build;
    static constexpr QLatin1StringView userAgent = KLBuildInfo::userAgent;
    static constexpr int requestTimeoutMs = 8000;
    static constexpr qint64 startupDelayMs = 1200;
    // A feed is a few hundred bytes; a server sending more than this is not a feed.
    static constexpr qint64 maxFeedBytes = 1 << 20;

    const std::optional<KLAppUpdateInfo> &availableUpdate() const { return m_availableUpdate; }
    bool isCheckingUpdate() const { return m_isCheckingUpdate; }
    const QString &updateStatusText() const { return m_updateStatusText; }
    bool showUpdateSheet() const { return m_showUpdateSheet; }
    void setShowUpdateSheet(bool value) { assign(m_showUpdateSheet, value, &KLUpdateFeature::showUpdateSheetChanged); }

    // "v<version> (Build <build>) · Up to date"
    static QString upToDateText()
    {
        return QStringLiteral("v%1 (Build %2) · Up to date").arg(runningVersion).arg(runningBuild);
    }
    // Dotted versions compared number by number; pieces that are not whole numbers are left out.
    static bool isNewerVersion(const QString &candidate, const QString &current);
    // Newer than the running release, by build first.
    static bool isNewerThanRunning(const KLAppUpdateInfo &info);
    // The feed is fetched over https, or from this machine for trying a feed out.
    static bool isAcceptableFeedUrl(const QUrl &url);
    // The download link handed to the system: https with a host, nothing else.
    static bool isOpenableDownloadUrl(const QString &text);

signals:
    void availableUpdateChanged();
    void isCheckingUpdateChanged();
    void updateStatusTextChanged();
    void showUpdateSheetChanged();

private:
    friend class KLAppStore;
    friend struct KLFeatureTestAccess;

    void setAvailableUpdate(const std::optional<KLAppUpdateInfo> &value) { assign(m_availableUpdate, value, &KLUpdateFeature::availableUpdateChanged); }
    void setIsCheckingUpdate(bool value) { assign(m_isCheckingUpdate, value, &KLUpdateFeature::isCheckingUpdateChanged); }
    void setUpdateStatusText(const QString &value) { assign(m_updateStatusText, value, &KLUpdateFeature::updateStatusTextChanged); }
    QVariant availableUpdateVariant() const
    {
        return m_availableUpdate ? QVariant::fromValue(*m_availableUpdate) : QVariant::fromValue(nullptr);
    }

    std::optional<KLAppUpdateInfo> m_availableUpdate;
    bool m_isCheckingUpdate = false;
    QString m_updateStatusText = upToDateText();
    bool m_showUpdateSheet = false;

    // The work in flight, stopped when the store goes: the start-up wait and the request.
    KLCancelToken m_startupWait;
    QPointer<QNetworkReply> m_request;
    int m_timeoutMs = requestTimeoutMs; // tests shorten it
};
