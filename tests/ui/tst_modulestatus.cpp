// The modules beside their selection and their scan results, matched by module code: which
// modules have one, which result a module gets, and that a new selection or list of results
// updates only the rows it changes.
#include "link/VagModules.h"
#include "store/RecordListModel.h"
#include "ui/ModuleStatusModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using Role = KLModuleStatusModel::Role;

class TestModuleStatus : public QObject
{
    Q_OBJECT

    static QVariantList coreModules()
    {
        QVariantList out;
        // setModules takes a QVariantList, so each spec is wrapped in a QVariant.
        for (const KLVagModuleSpec &module : KLVagModuleSpec::coreModules())
            out << QVariant::fromValue(module);
        return out;
    }
    // "17=3" is a result of module 17 with three faults.
    static QList<KLModuleScanResult> results(const QStringList &texts)
    {
        QList<KLModuleScanResult> out;
        for (const QString &text : texts) {
            KLModuleScanResult r;
            // The id and the module code are both the text before "=". The fault count is the
            // number after it, and text without "=" gives 0.
            r.id = r.moduleCode = text.section(QLatin1Char('='), 0, 0);
            r.online = true;
            r.faultCount = text.section(QLatin1Char('='), 1).toInt();
            out << r;
        }
        return out;
    }
    // Each module as "<code>" without a result, "<code>=<faults>" with one.
    static QStringList shown(const KLModuleStatusModel &model)
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            // "=count" is added only when hasResultRole is true, so a module whose result has 0
            // faults shows "08=0", not a bare "08".
            QString text = index.data(Role::moduleRole).value<KLVagModuleSpec>().code;
            if (index.data(Role::hasResultRole).toBool())
                text += QLatin1Char('=') + QString::number(index.data(Role::resultRole).value<KLModuleScanResult>().faultCount);
            out << text;
        }
        return out;
    }

private slots:
    void match_data()
    {
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QStringList>("expected");
        // The expected rows always follow the module list's order, 01 through 53, whatever order
        // the results come in.
        QTest::newRow("no results yet") << QStringList{}
                                        << QStringList{"01", "02", "03", "08", "09", "17", "19", "53"};
        QTest::newRow("by code, whatever the results' order")
            << QStringList{"17=1", "01=5", "08=0"} << QStringList{"01=5", "02", "03", "08=0", "09", "17=1", "19", "53"};
        // Two results for 03: the row shows 2, the count of the one that comes first.
        QTest::newRow("the first result of a code counts") << QStringList{"03=2", "03=0"}
                                                           << QStringList{"01", "02", "03=2", "08", "09", "17", "19", "53"};
        // 46 is not among the modules, so its result adds no row.
        QTest::newRow("a result of a module not offered is left out")
            << QStringList{"46=1"} << QStringList{"01", "02", "03", "08", "09", "17", "19", "53"};
    }
    void match()
    {
        QFETCH(QStringList, results);
        QFETCH(QStringList, expected);
        KLRecordListModel<KLModuleScanResult> source;
        source.replace(TestModuleStatus::results(results));
        KLModuleStatusModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setModules(coreModules());
        model.setResults(&source);
        QCOMPARE(shown(model), expected);
    }

    // A module without a result still gets a record to read, an empty one.
    void noResultReadsEmpty()
    {
        KLModuleStatusModel model;
        model.setModules(coreModules());
        // No results source has been set at all, yet row 0 still yields a default record with 0
        // faults that is not online.
        const auto result = model.index(0).data(Role::resultRole).value<KLModuleScanResult>();
        QCOMPARE(result.faultCount, 0);
        QVERIFY(!result.online);
    }

    void followTheResults()
    {
        KLRecordListModel<KLModuleScanResult> source;
        KLModuleStatusModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setModules(coreModules());
        model.setResults(&source);
        // Each dataChanged emission counts once, so the counts below measure how many separate row
        // updates were sent.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        source.replace(results({"01=5", "17=1"}));
        QCOMPARE(shown(model), (QStringList{"01=5", "02", "03", "08", "09", "17=1", "19", "53"}));
        // Two emissions for two rows show one signal per changed row, not one covering the whole
        // range between them.
        QCOMPARE(changed.size(), 2); // rows 01 and 17 only

        changed.clear();
        // Only 17's count changes, from 1 to 0. Row 5 is 17's place in 01, 02, 03, 08, 09, 17.
        source.replace(results({"01=5", "17=0"}));
        QCOMPARE(shown(model), (QStringList{"01=5", "02", "03", "08", "09", "17=0", "19", "53"}));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 5);

        // Emptying the source removes every "=count" again.
        source.replace({});
        QCOMPARE(shown(model), (QStringList{"01", "02", "03", "08", "09", "17", "19", "53"}));
    }

    void selection()
    {
        KLModuleStatusModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setModules(coreModules());
        const auto selected = [&] {
            QStringList out;
            for (int row = 0; row < model.rowCount(); ++row)
                if (model.index(row).data(Role::selectedRole).toBool())
                    out << model.index(row).data(Role::moduleRole).value<KLVagModuleSpec>().code;
            return out;
        };
        QCOMPARE(selected(), QStringList{});
        // Destinations are numbers whose hex form matches a module code: 0x17 selects "17". 0x46
        // matches no module and is ignored, and the selection is listed in module order, not in
        // the order given.
        model.setSelectedDests({0x17, 0x01, 0x46});
        QCOMPARE(selected(), (QStringList{"01", "17"}));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setSelectedDests({0x01, 0x03});
        QCOMPARE(selected(), (QStringList{"01", "03"}));
        // 01 stays selected, 03 is added and 17 is dropped: two rows change, so two emissions.
        QCOMPARE(changed.size(), 2); // 03 in, 17 out
    }
};

QTEST_GUILESS_MAIN(TestModuleStatus)
#include "tst_modulestatus.moc"
