// The group views a screen puts on a store list: one head row per group in the order the groups
// first appear, and the rows of one group in list order; both follow the list as it changes.
#include "link/FaultCode.h"
#include "store/RecordListModel.h"
#include "ui/GroupHeadsModel.h"
#include "ui/GroupRowsModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

class TestGroupModels : public QObject
{
    Q_OBJECT

    // "01:Engine" gives a fault of module 01 named Engine; its code numbers it in the list.
    static QList<KLFaultCode> faults(const QStringList &modules)
    {
        // Each code is "P" plus the list's size before this fault is added, so codes count up from
        // the first fault: {"17:Cluster", "01:Engine"} gives P0 for 17 and P1 for 01. The id
        // copies the code, so ids are unique within one call.
        QList<KLFaultCode> out;
        for (const QString &module : modules) {
            KLFaultCode f;
            f.code = QStringLiteral("P%1").arg(out.size());
            f.id = f.code;
            // The module code is the text before the first colon and the name is everything after
            // it. "x", which has no colon, gives code "x" and an empty name.
            f.moduleCode = module.section(QLatin1Char(':'), 0, 0);
            f.moduleName = module.section(QLatin1Char(':'), 1);
            out << f;
        }
        return out;
    }
    // Each row as "<role value>", several roles joined by "/".
    static QStringList rows(const QAbstractItemModel &model, const QList<QByteArray> &roles)
    {
        QStringList out;
        // Reads only top-level rows in column 0, one entry per row, so the result's length equals
        // rowCount().
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList parts;
            // Each role name is turned into its number through roleNames(). A name the model lacks
            // makes QHash::key return 0, which is Qt::DisplayRole.
            for (const QByteArray &role : roles)
                parts << model.index(row, 0).data(model.roleNames().key(role)).toString();
            out << parts.join(QLatin1Char('/'));
        }
        return out;
    }

private slots:
    void heads_data()
    {
        // Each list entry is "code:name" for faults(), and each expected head is "code/name" as
        // rows() prints it.
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("heads");
        QTest::newRow("empty") << QStringList{} << QStringList{};
        QTest::newRow("one module") << QStringList{"01:Engine", "01:Engine"} << QStringList{"01/Engine"};
        QTest::newRow("in order of first appearance, not sorted")
            << QStringList{"17:Cluster", "01:Engine", "17:Cluster", "03:ABS"}
            << QStringList{"17/Cluster", "01/Engine", "03/ABS"};
        // Both faults of group 01 share the code but not the name. The head keeps "Engine", the
        // name of the group's first fault.
        QTest::newRow("a group takes its first fault's name")
            << QStringList{"01:Engine", "17:Cluster", "01:Engine (later)"} << QStringList{"01/Engine", "17/Cluster"};
    }
    void heads()
    {
        QFETCH(QStringList, list);
        QFETCH(QStringList, heads);
        KLRecordListModel<KLFaultCode> source;
        source.replace(faults(list));
        KLGroupHeadsModel model;
        // The tester is attached before the role and source are set, so the signals the model
        // sends while it is set up are checked as well.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Here the role is set before the source, while groupRows sets the source first, so both
        // orders are exercised.
        model.setRole(QStringLiteral("moduleCode"));
        model.setModel(&source);
        QCOMPARE(rows(model, {"moduleCode", "moduleName"}), heads);
        QCOMPARE(model.count(), heads.size());
    }

    void groupRows_data()
    {
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<QStringList>("codes");
        // The source list gives codes P0 to P4 to 01, 17, 01, 03, 01, so group 01 holds P0, P2 and
        // P4 in list order, and 17 holds only P1.
        QTest::newRow("list order") << QVariant(QStringLiteral("01")) << QStringList{"P0", "P2", "P4"};
        QTest::newRow("one fault") << QVariant(QStringLiteral("17")) << QStringList{"P1"};
        QTest::newRow("no such group") << QVariant(QStringLiteral("08")) << QStringList{};
        // An invalid key matches no group.
        QTest::newRow("no key") << QVariant() << QStringList{};
    }
    void groupRows()
    {
        QFETCH(QVariant, key);
        QFETCH(QStringList, codes);
        KLRecordListModel<KLFaultCode> source;
        source.replace(faults({"01:Engine", "17:Cluster", "01:Engine", "03:ABS", "01:Engine"}));
        KLGroupRowsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setModel(&source);
        model.setRole(QStringLiteral("moduleCode"));
        model.setKey(key);
        QCOMPARE(rows(model, {"code"}), codes);
        QCOMPARE(model.count(), codes.size());
    }

    // A new list, a line added, a group's first fault gone: the heads and a group's rows follow,
    // and the count says so.
    void followTheList()
    {
        KLRecordListModel<KLFaultCode> source;
        KLGroupHeadsModel heads;
        KLGroupRowsModel engine;
        QAbstractItemModelTester headsTester(&heads, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester engineTester(&engine, QAbstractItemModelTester::FailureReportingMode::QtTest);
        heads.setModel(&source);
        heads.setRole(QStringLiteral("moduleCode"));
        engine.setModel(&source);
        engine.setRole(QStringLiteral("moduleCode"));
        engine.setKey(QStringLiteral("01"));
        // The spy is made after setup, so it records only the changes caused by the list.
        QSignalSpy headCount(&heads, &KLGroupHeadsModel::countChanged);
        QCOMPARE(heads.count(), 0);

        // P0 is module 17 and P1 is module 01, so the heads come in that order and the 01 group
        // holds P1.
        source.replace(faults({"17:Cluster", "01:Engine"}));
        QCOMPARE(rows(heads, {"moduleCode"}), (QStringList{"17", "01"}));
        QCOMPARE(rows(engine, {"code"}), QStringList{"P1"});
        // The head count went from 0 to 2, so at least one countChanged must have fired.
        QVERIFY(!headCount.isEmpty());

        // Of three faults built, only the third is appended. Its code is P2, which differs from
        // the P0 and P1 already in the list. Its group, 01, already has a head, so the heads stay
        // the same.
        source.append(faults({"x", "x", "01:Engine"}).last());
        QCOMPARE(rows(heads, {"moduleCode"}), (QStringList{"17", "01"}));
        QCOMPARE(rows(engine, {"code"}), (QStringList{"P1", "P2"}));

        // A new list in which 01 comes first reorders the heads, and the engine group now holds
        // only P0.
        source.replace(faults({"01:Engine", "03:ABS", "17:Cluster"}));
        QCOMPARE(rows(heads, {"moduleCode"}), (QStringList{"01", "03", "17"}));
        QCOMPARE(rows(engine, {"code"}), QStringList{"P0"});

        source.replace({});
        QCOMPARE(heads.count(), 0);
        QCOMPARE(engine.count(), 0);
    }

    // A role the list does not have shows nothing rather than one group of everything.
    void unknownRole()
    {
        KLRecordListModel<KLFaultCode> source;
        source.replace(faults({"01:Engine", "17:Cluster"}));
        KLGroupHeadsModel heads;
        heads.setModel(&source);
        // "module" is not a role of the list, so the count stays 0. Setting a real role afterwards
        // regroups the same source into 2 heads.
        heads.setRole(QStringLiteral("module"));
        QCOMPARE(heads.count(), 0);
        heads.setRole(QStringLiteral("moduleCode"));
        QCOMPARE(heads.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestGroupModels)
#include "tst_groupmodels.moc"
