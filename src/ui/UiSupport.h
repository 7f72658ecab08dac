#pragma once
#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqml.h>

// What screens need from C++ beyond the store and the theme: the one table from system symbol
// names to Material Icons glyphs, numbers in C-style formats, the rule for download links, and
// the switch that turns animations off (tests, screenshots).
class KLUiSupport : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Ui)
    QML_SINGLETON
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)
    // The release as the top bar names it ("1.4").
    Q_PROPERTY(QString shortVersion READ shortVersion CONSTANT)
    Q_PROPERTY(bool animationsEnabled READ animationsEnabled WRITE setAnimationsEnabled NOTIFY animationsEnabledChanged)
public:
    using QObject::QObject;

    static QString iconFamily() { return QStringLiteral("Material Icons"); }
    static QString shortVersion();
    // The glyph drawn for a system symbol name; empty for a name the table does not know.
    Q_INVOKABLE static QString glyph(const QString &symbol);
    static QStringList knownSymbols();

    // printf "%.<decimals>f" in the C locale: "." as separator, no grouping.
    Q_INVOKABLE static QString fixed(double value, int decimals);
    // A Double shown as a whole number: truncated toward zero, plain digits ("—" when it is
    // no number or too large for one).
    Q_INVOKABLE static QString truncated(double value);
    // printf "%02X": a byte as two upper-case hexadecimal digits.
    Q_INVOKABLE static QString hexByte(int value);
    // The profile's figures are the one place that follows the user's locale: shown without
    // grouping, parsed with it; text that is no finite number gives null.
    Q_INVOKABLE static QString localeNumber(double value, const QString &localeName);
    Q_INVOKABLE static QVariant parseLocaleNumber(const QString &text, const QString &localeName);
    // A moment in local time, as the locale writes an abbreviated date and a short time
    // ("Dec 16, 2026 7:12 PM" in en_US).
    Q_INVOKABLE static QString shortDateTime(const QDateTime &when, const QString &localeName);
    // A vehicle profile with every field at its default (the profile sheet's reset).
    Q_INVOKABLE static QVariant defaultDynoParams();
    // The colour with its opacity multiplied by the given one.
    Q_INVOKABLE static QColor withOpacity(const QColor &colour, double opacity);
    // The download link may be handed to the system (https with a host).
    Q_INVOKABLE static bool isOpenableDownloadUrl(const QString &text);

    // Feedback the screens fire themselves (tab changes, panel toggles, warnings before a sheet).
    Q_INVOKABLE static void hapticTap();
    Q_INVOKABLE static void hapticDetent();
    Q_INVOKABLE static void hapticWarning();

    bool animationsEnabled() const { return m_animationsEnabled; }
    void setAnimationsEnabled(bool value);

signals:
    void animationsEnabledChanged();

private:
    bool m_animationsEnabled = true;
};
