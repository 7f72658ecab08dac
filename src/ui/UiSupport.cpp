#include "ui/UiSupport.h"

#include "link/CFormat.h"
#include "link/MapTypes.h"
#include "store/UpdateFeature.h"
#include "theme/Haptics.h"

#include <QHash>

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
        {QStringLiteral("pause.fill"), 0xe034},            // pause
        {QStringLiteral("play.fill"), 0xe037},             // play_arrow
        {QStringLiteral("lock.shield.fill"), 0xe32a},      // security
        {QStringLiteral("thermometer.snowflake"), 0xeb3b}, // ac_unit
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
    if (!std::isfinite(value) || std::abs(value) >= 1e15)
        return QStringLiteral("—");
    const double whole = std::trunc(value);
    return klFormat("%.0f", whole == 0 ? 0.0 : whole); // no "-0"
}

QVariantMap KLUiSupport::mapSlot(int raw)
{
    const auto slot = KLMapSlots::fromRawValue(raw);
    if (!slot)
        return {};
    return {{QStringLiteral("rawValue"), raw},
            {QStringLiteral("code"), KLMapSlots::code(*slot)},
            {QStringLiteral("shortCode"), KLMapSlots::shortCode(*slot)},
            {QStringLiteral("title"), KLMapSlots::title(*slot)}};
}
