// The store's feedback: a toast is its own even with the same texts, and haptics reach the
// installed backend in the order they fire.
#include "feedback/Haptics.h"
#include "feedback/ToastMessage.h"

#include <QTest>

class TestFeedback : public QObject
{
    Q_OBJECT
private slots:
    void toastIdentity()
    {
        const KLToastMessage a(QStringLiteral("Map Switch Confirmed"), QStringLiteral("MAP 3"), KLToastMessage::Tone::ok);
        const KLToastMessage b(a.title(), a.detail(), a.tone());
        const KLToastMessage copy = a;
        QVERIFY(a != b); // same texts, new toast
        QVERIFY(a.id() != b.id());
        QVERIFY(a == copy);
        const KLToastMessage empty(QString(), QString(), KLToastMessage::Tone::info);
        QVERIFY(!empty.id().isNull());
        QCOMPARE(empty.title(), QString());
    }

    void hapticsFireEachCallInOrder()
    {
        auto recorder = std::make_shared<KLRecordingHaptics>();
        KLHaptics::setBackend(recorder);
        KLHaptics::tap();
        KLHaptics::tap();
        KLHaptics::detent();
        KLHaptics::heavy();
        KLHaptics::success();
        KLHaptics::warning();
        KLHaptics::error();
        QCOMPARE(recorder->fired, (QList<KLHapticKind>{KLHapticKind::tap, KLHapticKind::tap, KLHapticKind::detent,
                                                       KLHapticKind::heavy, KLHapticKind::success,
                                                       KLHapticKind::warning, KLHapticKind::error}));
        KLHaptics::setBackend(nullptr);
        KLHaptics::tap(); // the desktop backend swallows it
        QCOMPARE(recorder->fired.size(), 7);
    }
};

QTEST_GUILESS_MAIN(TestFeedback)
#include "tst_feedback.moc"
