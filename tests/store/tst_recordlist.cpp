// A store list published as a whole: the model takes it row by row by the records' ids, so that a
// view keeps every row whose record stays, and learns which rows came, went, moved or changed.
#include "link/FaultCode.h"
#include "store/RecordListModel.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

// Checks that replacing a model's list gives fine-grained row signals, keeps persistent indexes on
// their records, and never resets the model.
class TestRecordList : public QObject
{
    Q_OBJECT

    // "A B' C": records with the ids A, B and C; the quote marks a record changed from the plain one.
    static QList<KLFaultCode> records(const QString &text)
    {
        // Only the first letter of each word becomes the id and the code; a trailing quote sets
        // the description to "changed".
        QList<KLFaultCode> out;
        for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            KLFaultCode f;
            f.id = word.left(1);
            f.code = f.id;
            f.description = word.endsWith(QLatin1Char('\'')) ? QStringLiteral("changed") : QString();
            out << f;
        }
        return out;
    }
    static QStringList ids(const QList<KLFaultCode> &list)
    {
        QStringList out;
        for (const KLFaultCode &f : list)
            out << f.id;
        return out;
    }
    // A row's id and which of the rows with that id it is.
    static QString keyAt(const QList<KLFaultCode> &list, int row)
    {
        const QString &id = list.at(row).id;
        return id + QString::number(ids(list).first(row).count(id));
    }
    // Adds up last − first + 1 over every signal, where firstArg is the argument index of the
    // first row (1 for rowsInserted, rowsRemoved and rowsMoved, after the parent).
    static int rowsOf(const QSignalSpy &spy, int firstArg)
    {
        int rows = 0;
        for (const QList<QVariant> &signal : spy)
            rows += signal.at(firstArg + 1).toInt() - signal.at(firstArg).toInt() + 1;
        return rows;
    }

private slots:
    // Each row lists the rows inserted, removed and moved in total, and the ids reported by
    // dataChanged, in signal order.
    void replaceByKey_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("one more at the end") << "A B" << "A B C" << 1 << 0 << 0 << QStringList{};
        QTest::newRow("oldest out, newest in") << "A B C" << "B C D" << 1 << 1 << 0 << QStringList{};
        QTest::newRow("out of the middle") << "A B C D" << "A D" << 0 << 2 << 0 << QStringList{};
        QTest::newRow("into the middle") << "A D" << "A B C D" << 2 << 0 << 0 << QStringList{};
        QTest::newRow("one record changes") << "A B C" << "A B' C" << 0 << 0 << 0 << QStringList{"B"};
        QTest::newRow("two adjacent change") << "A B C" << "A' B' C" << 0 << 0 << 0 << QStringList{"A", "B"};
        QTest::newRow("the last moves to the top") << "A B C D" << "D A B C" << 0 << 0 << 1 << QStringList{};
        QTest::newRow("the first moves to the end") << "A B C D" << "B C D A" << 0 << 0 << 1 << QStringList{};
        QTest::newRow("moves and changes") << "A B C D" << "A C' B D" << 0 << 0 << 1 << QStringList{"C"};
        QTest::newRow("two swap") << "A B" << "B A" << 0 << 0 << 1 << QStringList{};
        // Reversing four rows takes three moves.
        QTest::newRow("reversed") << "A B C D" << "D C B A" << 0 << 0 << 3 << QStringList{};
        // X and Y come in, A and D go out, and E moves to the top while changing.
        QTest::newRow("all at once") << "A B C D E" << "E' B X C Y" << 2 << 2 << 1 << QStringList{"E"};
        QTest::newRow("all new") << "A B" << "C D" << 2 << 2 << 0 << QStringList{};
        QTest::newRow("emptied") << "A B" << "" << 0 << 2 << 0 << QStringList{};
        QTest::newRow("from empty") << "" << "A B" << 2 << 0 << 0 << QStringList{};
        // The first A stays at row 0, and the second A moves after B and changes.
        QTest::newRow("a repeated id keeps its rows apart") << "A A B" << "A B A'" << 0 << 0 << 1 << QStringList{"A"};
    }
    void replaceByKey()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, moved);
        QFETCH(QStringList, changed);
        KLRecordListModel<KLFaultCode> list;
        // The tester checks the model's consistency on every signal it emits.
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.replace(records(before));
        // A view's rows: each follows its record wherever it goes, or dies with it.
        QHash<QString, QPersistentModelIndex> rows;
        // Each persistent index is keyed by id and occurrence so that it can be found again after
        // the replace.
        for (int row = 0; row < list.rowCount(); ++row)
            rows.insert(keyAt(list.items(), row), QPersistentModelIndex(list.index(row)));
        QSignalSpy insertedSpy(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy removedSpy(&list, &QAbstractItemModel::rowsRemoved);
        QSignalSpy movedSpy(&list, &QAbstractItemModel::rowsMoved);
        QSignalSpy changedSpy(&list, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(&list, &QAbstractItemModel::layoutChanged);
        QSignalSpy counts(&list, &KLRecordListModelBase::countChanged);

        // The replace returns true when anything differed.
        QVERIFY(list.replace(records(after)));
        QCOMPARE(list.items(), records(after));
        QCOMPARE(rowsOf(insertedSpy, 1), inserted);
        QCOMPARE(rowsOf(removedSpy, 1), removed);
        QCOMPARE(rowsOf(movedSpy, 1), moved);
        // Only row-level signals are allowed: no reset and no layout change.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(layouts.size(), 0);
        // countChanged fires once, and only when the number of rows differs.
        QCOMPARE(counts.size(), records(before).size() == records(after).size() ? 0 : 1);
        QStringList changedIds;
        for (const QList<QVariant> &signal : changedSpy) {
            // Expands each dataChanged range into the ids of its rows.
            for (int row = signal.at(0).toModelIndex().row(); row <= signal.at(1).toModelIndex().row(); ++row)
                changedIds << list.items().at(row).id;
        }
        QCOMPARE(changedIds, changed);
        for (int row = 0; row < list.rowCount(); ++row) {
            const QString key = keyAt(list.items(), row);
            if (rows.contains(key))
                QCOMPARE(rows.take(key).row(), row);
        }
        // Indexes still in the hash belonged to removed records and must be invalid.
        for (const QPersistentModelIndex &gone : std::as_const(rows))
            QVERIFY(!gone.isValid());
    }

    void sameListSignalsNothing()
    {
        KLRecordListModel<KLFaultCode> list;
        list.replace(records("A B"));
        QSignalSpy changes(&list, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        // Replacing with an equal list returns false and emits no signal.
        QVERIFY(!list.replace(records("A B")));
        QVERIFY(changes.isEmpty());
        QVERIFY(inserted.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRecordList)
#include "tst_recordlist.moc"
