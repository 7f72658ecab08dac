#pragma once
#include <QMetaType>
#include <QString>
#include <QUuid>

// One line of the adapter console. The transport only reports (direction, text);
// the store stamps the time and builds the entry.
struct KLConsoleEntry {
    Q_GADGET
    Q_PROPERTY(QString id READ idText CONSTANT)
    Q_PROPERTY(QString time MEMBER time CONSTANT)
    Q_PROPERTY(QString direction MEMBER direction CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
public:
    KLConsoleEntry() = default;
    KLConsoleEntry(QString time, QString direction, QString text);

    QUuid id;
    QString time;
    QString direction; // "SYS", "TX" or "RX"
    QString text;

    QString idText() const { return id.toString(QUuid::WithoutBraces).toUpper(); }

    friend bool operator==(const KLConsoleEntry &, const KLConsoleEntry &) = default;
};
Q_DECLARE_METATYPE(KLConsoleEntry)
