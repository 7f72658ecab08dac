// A slot's texts for the screens by its number: a slot gives its own texts, any other number
// (none, or one the patch does not know) gives empty ones, and a new number is announced once.
#include "ui/MapSlotInfo.h"

#include <QSignalSpy>
#include <QTest>

class TestMapSlotInfo : public QObject
{
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shortCode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("stalkRpmTag");
        QTest::addColumn<QString>("udsDisplayFrame");
        QTest::newRow("none") << 0 << false << "" << "" << "" << "" << "";
        QTest::newRow("MAP 3") << 3 << true << "MAP 3" << "M3" << "V4 + Ghost Cam + Flames" << "3000 RPM" << "31 01 FD 03";
        QTest::newRow("MAP 5, the lock") << 5 << true << "MAP 5" << "M5" << "IMMO LOCK (Anti-Theft)" << "SECURITY"
                                          << "31 01 FD 02 05";
        QTest::newRow("beyond the slots") << 6 << false << "" << "" << "" << "" << "";
        QTest::newRow("negative") << -1 << false << "" << "" << "" << "" << "";
    }
    void texts()
    {
        QFETCH(int, slot);
        KLMapSlotInfo info;
        info.setSlot(slot);
        QCOMPARE(info.slot(), slot);
        QTEST(info.valid(), "valid");
        QTEST(info.code(), "code");
        QTEST(info.shortCode(), "shortCode");
        QTEST(info.title(), "title");
        QTEST(info.stalkRpmTag(), "stalkRpmTag");
        QTEST(info.udsDisplayFrame(), "udsDisplayFrame");
        QCOMPARE(info.specLine().isEmpty(), !info.valid());
    }

    // Bindings on the texts follow the number; setting the same number again is no change.
    void aNewNumberIsAnnouncedOnce()
    {
        KLMapSlotInfo info;
        QSignalSpy changed(&info, &KLMapSlotInfo::slotChanged);
        info.setSlot(2);
        info.setSlot(2);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(info.title(), QStringLiteral("V4 + Ghost Cam"));
        info.setSlot(0);
        QCOMPARE(changed.count(), 2);
        QVERIFY(info.title().isEmpty());
    }
};

QTEST_MAIN(TestMapSlotInfo)
#include "tst_mapslotinfo.moc"
