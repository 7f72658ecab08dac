#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

// One byte link to the adapter (a TCP socket today, a GATT serial service beside it).
// The transport owns exactly one at a time and speaks the adapter's line protocol over it.
class KLLink : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~KLLink() override;

    // True while bytes can be exchanged.
    virtual bool isOpen() const = 0;
    // Hands the bytes to the platform. Returns true when they have all left already;
    // otherwise writeSettled() follows once they have (or the link gave up on them).
    virtual bool write(const QByteArray &bytes) = 0;
    // Ends the link silently: no lost() follows.
    virtual void close() = 0;

signals:
    void bytesReceived(const QByteArray &bytes);
    void writeSettled();
    // The established link ended from the far side or the platform; reported once.
    void lost(const QString &reason);
};
