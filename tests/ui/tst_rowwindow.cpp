// The window a screen shows on a store list: which rows, in which order, and that a change to
// the list moves rows in and out one by one instead of resetting the view.
#include "link/ConsoleEntry.h"
#include "link/FaultCode.h"
#include "store/RecordListModel.h"
#include "ui/RowWindowModel.h"

#include <QAbstractItemModelTester>
#include <QHash>
#include <QPersistentModelIndex>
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
    // "A B' C": records with the ids A, B and C; the quote marks a record changed from the plain one.
    static QList<KLFaultCode> records(const QString &text)
    {
        QList<KLFaultCode> out;
        for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            KLFaultCode f;
            f.id = f.code = word.left(1);
            f.description = word.endsWith(QLatin1Char('\'')) ? QStringLiteral("changed") : QString();
            out << f;
        }
        return out;
    }
    static QStringList shown(const KLRowWindowModel &window, const QByteArray &role = "text")
    {
        const int textRole = window.roleNames().key(role);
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

    // A list published by key: the window's rows come, go, move and change with their records,
    // in either order, and a view's row stays with its record as long as the window shows it.
    void followsTheListByKey_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a move, as listed") << 0 << false << "A B C D" << "B C D A" << QStringList{"B", "C", "D", "A"};
        QTest::newRow("a move, newest first") << 0 << true << "A B C D" << "D A B C" << QStringList{"C", "B", "A", "D"};
        QTest::newRow("a row moves into the window") << 2 << false << "A B C D" << "D A B C" << QStringList{"D", "A"};
        QTest::newRow("a row moves out of the window") << 2 << true << "A B C D" << "A D B C" << QStringList{"C", "B"};
        QTest::newRow("a change and a move, newest 3") << 3 << true << "A B C D E" << "A B E' C D" << QStringList{"D", "C", "E"};
        QTest::newRow("all at once, newest first") << 0 << true << "A B C D E" << "E' B X C Y"
                                                   << QStringList{"Y", "C", "X", "B", "E"};
    }
    void followsTheListByKey()
    {
        QFETCH(int, limit);
        QFETCH(bool, newestFirst);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, expected);
        KLRecordListModel<KLFaultCode> list;
        list.replace(records(before));
        KLRowWindowModel window;
        QAbstractItemModelTester tester(&window, QAbstractItemModelTester::FailureReportingMode::QtTest);
        window.setLimit(limit);
        window.setNewestFirst(newestFirst);
        window.setModel(&list);
        QHash<QString, QPersistentModelIndex> rows; // a view's rows, by their record
        const QStringList shownBefore = shown(window, "code");
        for (int row = 0; row < window.rowCount(); ++row)
            rows.insert(shownBefore.at(row), QPersistentModelIndex(window.index(row, 0)));
        QSignalSpy resets(&window, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(&window, &QAbstractItemModel::layoutChanged);

        list.replace(records(after));
        QCOMPARE(shown(window, "code"), expected);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(layouts.size(), 0);
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            if (expected.contains(it.key()))
                QCOMPARE(it.value().row(), expected.indexOf(it.key()));
            else
                QVERIFY(!it.value().isValid());
        }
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
