// Which BLE devices the Connect screen lists: the recognised OBD adapters, every peripheral when
// asked or when none is recognised, and the list following the scan row by row.
#include "link/DiscoveredDevice.h"
#include "store/RecordListModel.h"
#include "ui/DeviceFilterModel.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

class TestDeviceFilter : public QObject
{
    Q_OBJECT

    // "name" for a peripheral, "name*" for a recognised adapter.
    static QList<KLDiscoveredDevice> devices(const QStringList &names)
    {
        QList<KLDiscoveredDevice> out;
        for (const QString &name : names) {
            KLDiscoveredDevice d;
            d.id = QUuid::createUuid();
            d.isKnownObd = name.endsWith(QLatin1Char('*'));
            d.name = d.isKnownObd ? name.chopped(1) : name;
            out << d;
        }
        return out;
    }
    static QStringList shown(const KLDeviceFilterModel &filter)
    {
        const int nameRole = filter.roleNames().key("name");
        QStringList out;
        for (int row = 0; row < filter.rowCount(); ++row)
            out << filter.index(row, 0).data(nameRole).toString();
        return out;
    }

private slots:
    void rule_data()
    {
        QTest::addColumn<QStringList>("scan");
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<QStringList>("expected");
        const QStringList mixed{"P1", "Vlink*", "P3", "OBDII*", "P5"};
        const QStringList unknown{"A", "B", "C"};
        QTest::newRow("OBD only: the recognised ones, in order") << mixed << false << QStringList{"Vlink", "OBDII"};
        QTest::newRow("all BLE: every one, in order") << mixed << true << QStringList{"P1", "Vlink", "P3", "OBDII", "P5"};
        QTest::newRow("OBD only, none recognised: every one") << unknown << false << unknown;
        QTest::newRow("all BLE, none recognised") << unknown << true << unknown;
        QTest::newRow("all recognised") << QStringList{"X*", "Y*"} << false << QStringList{"X", "Y"};
        QTest::newRow("empty scan") << QStringList{} << false << QStringList{};
    }
    void rule()
    {
        QFETCH(QStringList, scan);
        QFETCH(bool, showAll);
        QFETCH(QStringList, expected);
        KLRecordListModel<KLDiscoveredDevice> list;
        list.replace(devices(scan));
        KLDeviceFilterModel filter;
        QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        filter.setShowAll(showAll);
        filter.setModel(&list);
        QCOMPARE(shown(filter), expected);
        QCOMPARE(filter.count(), expected.size());
    }

    // A new scan result replaces the list: the rule is applied to the new list as a whole, as is
    // the filter switch, and the count follows.
    void followsTheScanAndTheSwitch()
    {
        KLRecordListModel<KLDiscoveredDevice> list;
        KLDeviceFilterModel filter;
        QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        filter.setModel(&list);
        QSignalSpy counts(&filter, &KLDeviceFilterModel::countChanged);

        list.replace(devices({"A", "B"}));
        QCOMPARE(shown(filter), (QStringList{"A", "B"}));
        list.replace(devices({"A", "Vlink*", "B"})); // the first recognised adapter hides the rest
        QCOMPARE(shown(filter), (QStringList{"Vlink"}));
        filter.setShowAll(true);
        QCOMPARE(shown(filter), (QStringList{"A", "Vlink", "B"}));
        filter.setShowAll(false);
        QCOMPARE(shown(filter), (QStringList{"Vlink"}));
        list.replace(devices({"A", "B"})); // and its leaving shows them again
        QCOMPARE(shown(filter), (QStringList{"A", "B"}));
        QCOMPARE(filter.count(), 2);
        QVERIFY(!counts.isEmpty());

    }

    // A list that changes row by row: a recognised adapter coming in narrows the list, the last
    // one going out widens it again.
    void followsRowByRowChanges()
    {
        KLRecordListModel<KLDiscoveredDevice> list(2); // keeps the newest two
        KLDeviceFilterModel filter;
        QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        filter.setModel(&list);
        list.append(devices({"A"}).first());
        QCOMPARE(shown(filter), (QStringList{"A"}));
        list.append(devices({"Vlink*"}).first());
        QCOMPARE(shown(filter), (QStringList{"Vlink"}));
        list.append(devices({"B"}).first()); // A drops out
        QCOMPARE(shown(filter), (QStringList{"Vlink"}));
        list.append(devices({"C"}).first()); // Vlink drops out
        QCOMPARE(shown(filter), (QStringList{"B", "C"}));
        QCOMPARE(filter.count(), 2);
    }

    // A scan reorders its devices as their signal changes: a shown row moves with its device (past
    // hidden ones), keeps its place when only its signal changes, and a device that turns out to be
    // an adapter comes in; the view is never rebuilt.
    void followsTheScanDeviceByDevice()
    {
        QList<KLDiscoveredDevice> scan = devices({"P1", "Vlink*", "P2", "OBDII*"});
        KLRecordListModel<KLDiscoveredDevice> list;
        list.replace(scan);
        KLDeviceFilterModel filter;
        QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        filter.setModel(&list);
        QCOMPARE(shown(filter), (QStringList{"Vlink", "OBDII"}));
        const QPersistentModelIndex vlink(filter.index(0, 0));
        const QPersistentModelIndex obd(filter.index(1, 0));
        QSignalSpy resets(&filter, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(&filter, &QAbstractItemModel::layoutChanged);
        QSignalSpy moves(&filter, &QAbstractItemModel::rowsMoved);
        QSignalSpy changes(&filter, &QAbstractItemModel::dataChanged);

        scan[3].rssi = -40;
        scan.move(3, 0);
        list.replace(scan);
        QCOMPARE(shown(filter), (QStringList{"OBDII", "Vlink"}));
        QCOMPARE(obd.row(), 0);
        QCOMPARE(vlink.row(), 1);
        QCOMPARE(moves.size(), 1);

        changes.clear();
        scan[2].rssi = -50; // Vlink, in place
        list.replace(scan);
        QCOMPARE(vlink.row(), 1);
        QCOMPARE(changes.size(), 1);

        scan[1].isKnownObd = true; // P1
        list.replace(scan);
        QCOMPARE(shown(filter), (QStringList{"OBDII", "P1", "Vlink"}));
        QCOMPARE(vlink.row(), 2);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(layouts.size(), 0);
    }

    void switchesToAnotherList()
    {
        KLRecordListModel<KLDiscoveredDevice> list;
        list.replace(devices({"A", "B*"}));
        KLDeviceFilterModel filter;
        filter.setModel(&list);
        QCOMPARE(shown(filter), (QStringList{"B"}));
        KLRecordListModel<KLDiscoveredDevice> other;
        other.replace(devices({"C", "D*"}));
        filter.setModel(&other);
        QCOMPARE(shown(filter), (QStringList{"D"}));
        list.replace(devices({"E*"})); // the old list no longer reaches the filter
        QCOMPARE(shown(filter), (QStringList{"D"}));
        filter.setModel(nullptr);
        QCOMPARE(filter.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDeviceFilter)
#include "tst_devicefilter.moc"
