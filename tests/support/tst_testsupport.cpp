// The test support's own waits: one that gives up fails at once and leaves nothing behind that
// could reach it later.
#include "ManualClock.h"
#include "link/Pending.h"

#include <QTest>

namespace {
QCoro::Task<int> answerWhen(KLPending<int> gate)
{
    co_return co_await gate;
}
QCoro::Task<> endWhen(KLPending<int> gate)
{
    co_await gate;
}
} // namespace

class TestSupport : public QObject
{
    Q_OBJECT

private slots:
    void timedOutWaitsLeaveNothingBehind()
    {
        KLPending<int> answerGate;
        KLPending<int> endGate;
        QCOMPARE(kltest::run(answerWhen(answerGate), 1), std::nullopt);
        QVERIFY(!kltest::finish(endWhen(endGate), 1));
        // The tasks given up on end only now, after their waits returned.
        answerGate.resolve(7);
        endGate.resolve(0);
        kltest::spin(10);

        KLPending<int> ready;
        ready.resolve(3);
        QCOMPARE(kltest::run(answerWhen(ready)), std::optional<int>(3));
        QVERIFY(kltest::finish(endWhen(ready)));
    }
};

QTEST_GUILESS_MAIN(TestSupport)
#include "tst_testsupport.moc"
