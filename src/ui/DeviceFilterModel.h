#pragma once
#include "ui/ListProxyModel.h"

// The BLE device list as the Connect screen shows it: only the recognised OBD adapters, unless
// `showAll` asks for every peripheral; when the scan found no recognised adapter at all, every
// peripheral rather than an empty list. Reads the "isKnownObd" role of a store list of devices.
class KLDeviceFilterModel : public KLListProxyModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(KLDeviceFilter)
    Q_PROPERTY(bool showAll READ showAll WRITE setShowAll NOTIFY showAllChanged)
public:
    explicit KLDeviceFilterModel(QObject *parent = nullptr);

    bool showAll() const { return m_showAll; }
    void setShowAll(bool showAll);

signals:
    void showAllChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    void listWillBeTaken(const QAbstractItemModel *model) override;
    // The first recognised adapter hides the others, and the last one leaving shows them all again.
    void listRowsChanged() override;

private:
    int m_knownRole = -1;
    bool m_anyKnown = false;
    bool m_showAll = false;
};
