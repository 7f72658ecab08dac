#pragma once
#include <QSortFilterProxyModel>
#include <QtQml/qqml.h>

// The BLE device list as the Connect screen shows it: only the recognised OBD adapters, unless
// `showAll` asks for every peripheral; when the scan found no recognised adapter at all, every
// peripheral rather than an empty list. Reads the "isKnownObd" role of a store list of devices.
class KLDeviceFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(KLDeviceFilter)
    Q_PROPERTY(QAbstractItemModel *model READ sourceModel WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool showAll READ showAll WRITE setShowAll NOTIFY showAllChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit KLDeviceFilterModel(QObject *parent = nullptr);

    void setModel(QAbstractItemModel *model);
    bool showAll() const { return m_showAll; }
    void setShowAll(bool showAll);
    int count() const { return rowCount(); }

signals:
    void modelChanged();
    void showAllChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void followKnownDevices();

    QList<QMetaObject::Connection> m_sourceConnections;
    int m_knownRole = -1;
    bool m_anyKnown = false;
    bool m_showAll = false;
};
