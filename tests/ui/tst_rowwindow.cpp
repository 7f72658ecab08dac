// The window a screen shows on a store list: which rows, in which order, and that a change to
// the list moves rows in and out one by one instead of resetting the view.
#include "link/ConsoleEntry.h"
#include "store/RecordListModel.h"
#include "ui/RowWindowModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

class TestRowWindow : public QObject
{
    Q_OBJECT

    static KLConsoleEntry line(int n) { return KLConsoleEntry(QStringLiteral("12:00:00"), QStringLiteral("RX"), QString::number(n)); }
    static void fill(KLRecordListModel<KLConsoleEntry> &list, int from, int to)
    {
        for (int n = from; n <= to; ++n)
            list.append(line(n));
    }
    static QStringList shown(const KLRowWindowModel &window)
    {
        const int textRole = window.roleNames().key("text");
        QStringList out;
        for (int row = 0; row < window.rowCount(); ++row)
            out << window.index(row, 0).data(textRole).toString();
        return out;
    }

private slots:
    void window_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("newest 3 of 5, newest on top") << 5 << 3 << true << QStringList{"5", "4", "3"};
        QTest::newRow("first 3 of 5") << 5 << 3 << false << QStringList{"1", "2", "3"};
        QTest::newRow("fewer rows than the limit") << 2 << 3 << true << QStringList{"2", "1"};
        QTest::newRow("no limit, reversed") << 3 << 0 << true << QStringList{"3", "2", "1"};
        QTest::newRow("no limit, as listed") << 3 << 0 << false << QStringList{"1", "2", "3"};
        QTest::newRow("empty list") << 0 << 3 << true << QStringList{};
    }
    void window()
    {
        QFETCH(int, rows);
        QFETCH(int, limit);
        QFETCH(bool, newestFirst);
        QFETCH(QStringList, expected);
        KLRecordListModel<KLConsoleEntry> list;
        fill(list, 1, rows);
        KLRowWindowModel window;
        QAbstractItemModelTester tester(&window, QAbstractItemModelTester::FailureReportingMode::QtTest);
        window.setLimit(limit);
        window.setNewestFirst(newestFirst);
        window.setModel(&list);
        QCOMPARE(shown(window), expected);
        QCOMPARE(window.count(), expected.size());
    }

    // A new line at the top pushes the oldest shown one out, as single row changes; so does a
    // list that drops its own oldest line at its limit.
    void newLinesMoveTheWindowRowByRow()
    {
        KLRecordListModel<KLConsoleEntry> list(6);
        fill(list, 1, 5);
        KLRowWindowModel window;
        QAbstractItemModelTester tester(&window, QAbstractItemModelTester::FailureReportingMode::QtTest);
        window.setLimit(3);
        window.setNewestFirst(true);
        window.setModel(&list);
        QSignalSpy resets(&window, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(&window, &QAbstractItemModel::layoutChanged);
        QSignalSpy inserted(&window, &QAbstractItemModel::rowsInserted);
        QSignalSpy counts(&window, &KLRowWindowModel::countChanged);

        list.append(line(6));
        QCOMPARE(shown(window), (QStringList{"6", "5", "4"}));
        list.append(line(7)); // the list drops "1" itself
        QCOMPARE(shown(window), (QStringList{"7", "6", "5"}));
        QCOMPARE(list.rowCount(), 6);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(layouts.size(), 0);
        QVERIFY(!inserted.isEmpty());
        QCOMPARE(inserted.constLast().at(1).toInt(), 0); // the new line comes in at the top
        QVERIFY(!counts.isEmpty());

        list.replace({});
        QCOMPARE(window.count(), 0);
        fill(list, 1, 2);
        QCOMPARE(shown(window), (QStringList{"2", "1"}));
    }

    void settingsChangeTheWindow()
    {
        KLRecordListModel<KLConsoleEntry> list;
        fill(list, 1, 4);
        KLRowWindowModel window;
        window.setModel(&list);
        QCOMPARE(shown(window), (QStringList{"1", "2", "3", "4"}));
        window.setLimit(2);
        QCOMPARE(shown(window), (QStringList{"1", "2"}));
        window.setNewestFirst(true);
        QCOMPARE(shown(window), (QStringList{"4", "3"}));
        window.setNewestFirst(false);
        QCOMPARE(shown(window), (QStringList{"1", "2"}));

        KLRecordListModel<KLConsoleEntry> other;
        fill(other, 7, 9);
        window.setModel(&other);
        QCOMPARE(shown(window), (QStringList{"7", "8"}));
        list.append(line(5)); // the old list no longer reaches the window
        QCOMPARE(shown(window), (QStringList{"7", "8"}));
        window.setModel(nullptr);
        QCOMPARE(window.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRowWindow)
#include "tst_rowwindow.moc"
