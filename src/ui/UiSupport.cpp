#include "ui/UiSupport.h"

#include "feedback/Haptics.h"
#include "link/CFormat.h"
#include "store/BuildInfo.h"
#include "store/DynoRecords.h"
#include "store/UpdateFeature.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {
// System symbol → Material Icons glyph of the same meaning (code points of the icon font).
const QHash<QString, char16_t> &glyphs()
{
    static const QHash<QString, char16_t> table{
        // toasts
        {QStringLiteral("checkmark.circle.fill"), 0xe86c},         // check_circle
        {QStringLiteral("exclamationmark.triangle.fill"), 0xe002}, // warning
        {QStringLiteral("flame.fill"), 0xef55},                    // local_fire_department
        {QStringLiteral("waveform.path.ecg"), 0xeaa2},             // monitor_heart
        {QStringLiteral("xmark"), 0xe5cd},                         // close
        {QStringLiteral("location.north.fill"), 0xe55d},           // navigation
        {QStringLiteral("cable.connector"), 0xefe6},               // cable
        {QStringLiteral("stopwatch.fill"), 0xe425},                // timer
        // tabs
        {QStringLiteral("antenna.radiowaves.left.and.right"), 0xe51e}, // sensors
        {QStringLiteral("dial.high"), 0xe429},                         // tune
        {QStringLiteral("gauge.with.dots.needle.67percent"), 0xe9e4},  // speed
        {QStringLiteral("chart.xyaxis.line"), 0xe6e1},                 // show_chart
        {QStringLiteral("stopwatch"), 0xe425},                         // timer
        {QStringLiteral("exclamationmark.triangle"), 0xf083},          // warning_amber
        // update sheet
        {QStringLiteral("arrow.down.circle.fill"), 0xf000}, // download_for_offline
        // dadu screen
        {QStringLiteral("pause.fill"), 0xe034}, // pause
        {QStringLiteral("play.fill"), 0xe037},  // play_arrow
        // dyno screen
        {QStringLiteral("slider.horizontal.3"), 0xe429}, // tune
        {QStringLiteral("stop.fill"), 0xe047},           // stop
        // faults screen
        {QStringLiteral("magnifyingglass"), 0xe8b6},        // search
        {QStringLiteral("trash"), 0xe872},                  // delete
        {QStringLiteral("checkmark.shield"), 0xe8e8},       // verified_user
        {QStringLiteral("exclamationmark.shield"), 0xf014}, // gpp_maybe
        // connect screen
        {QStringLiteral("car.fill"), 0xe531},                     // directions_car
        {QStringLiteral("arrow.triangle.2.circlepath"), 0xe627},  // sync
        {QStringLiteral("stop.circle.fill"), 0xef71},             // stop_circle
        {QStringLiteral("dot.radiowaves.left.and.right"), 0xe1e2}, // wifi_tethering
        {QStringLiteral("rays"), 0xf04e},                         // radar
        {QStringLiteral("chevron.right"), 0xe5cc},                // chevron_right
        {QStringLiteral("chevron.up"), 0xe5ce},                   // expand_less
        {QStringLiteral("chevron.down"), 0xe5cf},                 // expand_more
        // map screen and the immobilizer sheet
        {QStringLiteral("arrow.clockwise"), 0xe5d5},               // refresh
        {QStringLiteral("lock.shield.fill"), 0xe32a},              // security
        {QStringLiteral("lock.shield"), 0xe9e0},                   // shield
        {QStringLiteral("lock.fill"), 0xe897},                     // lock
        {QStringLiteral("checkmark.seal.fill"), 0xef76},           // verified
        {QStringLiteral("info.circle"), 0xe88f},                   // info_outline
        {QStringLiteral("externaldrive.badge.checkmark"), 0xe623}, // sd_card
        {QStringLiteral("thermometer.snowflake"), 0xeb3b},         // ac_unit
        {QStringLiteral("hand.raised.fill"), 0xe925},              // pan_tool
        {QStringLiteral("steeringwheel"), 0xe57b},                 // trip_origin
        {QStringLiteral("checkmark.square.fill"), 0xe834},         // check_box
        {QStringLiteral("square"), 0xe835},                        // check_box_outline_blank
    };
    return table;
}
} // namespace

QString KLUiSupport::glyph(const QString &symbol)
{
    const auto it = glyphs().constFind(symbol);
    return it == glyphs().constEnd() ? QString() : QString(QChar(*it));
}

QStringList KLUiSupport::knownSymbols()
{
    return glyphs().keys();
}

QString KLUiSupport::fixed(double value, int decimals)
{
    return klFormat("%.*f", qBound(0, decimals, 9), value);
}

QColor KLUiSupport::withOpacity(const QColor &colour, double opacity)
{
    QColor c = colour;
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

bool KLUiSupport::isOpenableDownloadUrl(const QString &text)
{
    return KLUpdateFeature::isOpenableDownloadUrl(text);
}

void KLUiSupport::hapticTap()
{
    KLHaptics::tap();
}

void KLUiSupport::hapticDetent()
{
    KLHaptics::detent();
}

void KLUiSupport::hapticWarning()
{
    KLHaptics::warning();
}

void KLUiSupport::setAnimationsEnabled(bool value)
{
    if (m_animationsEnabled == value)
        return;
    m_animationsEnabled = value;
    emit animationsEnabledChanged();
}

QString KLUiSupport::truncated(double value)
{
    // 2^63: the first double beyond the signed 64-bit range, the chart's bound too.
    if (!std::isfinite(value) || std::abs(value) >= 9223372036854775808.0)
        return QStringLiteral("—");
    const double whole = std::trunc(value);
    return klFormat("%.0f", whole == 0 ? 0.0 : whole); // no "-0"
}

QString KLUiSupport::localeNumber(double value, const QString &localeName)
{
    QLocale locale(localeName);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Plain decimals: the shortest 'g' form would show 100000 as "1E+05".
    return locale.toString(value, 'f', QLocale::FloatingPointShortest);
}

QString KLUiSupport::shortDateTime(const QDateTime &when, const QString &localeName)
{
    const QLocale locale(localeName);
    // Qt has no abbreviated date style: the long one without its weekday, with short month names.
    static const QRegularExpression weekday(QStringLiteral("^d{3,4}[,\\s]*|[,\\s]*d{3,4}"));
    QString date = locale.dateFormat(QLocale::LongFormat).remove(weekday).replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    // The C locale's short time carries seconds.
    static const QRegularExpression seconds(QStringLiteral("[:.]ss"));
    const QString time = locale.timeFormat(QLocale::ShortFormat).remove(seconds);
    return locale.toString(when.toLocalTime(), date + QLatin1Char(' ') + time);
}

QVariant KLUiSupport::parseLocaleNumber(const QString &text, const QString &localeName)
{
    bool ok = false;
    const double value = QLocale(localeName).toDouble(text.trimmed(), &ok);
    // The locale parser takes "nan" and "inf"; a profile figure must be a number.
    if (!ok || !std::isfinite(value))
        return {};
    return value;
}

QVariant KLUiSupport::defaultDynoParams()
{
    return QVariant::fromValue(KLDynoParams());
}

QString KLUiSupport::hexByte(int value)
{
    return klFormat("%02X", unsigned(value) & 0xFFu);
}

QString KLUiSupport::shortVersion()
{
    return KLBuildInfo::shortVersion;
}
