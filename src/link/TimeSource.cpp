/*
 * Supplies the system KLTimeSource: a QElapsedTimer for the clock and one single-shot precise
 * QTimer per created timer, both kept out of sight behind system().
 */
#include "link/TimeSource.h"

#include <QElapsedTimer>
#include <QTimer>

KLTimeSource::Timer::~Timer() = default;
KLTimeSource::~KLTimeSource() = default;

namespace {

class QtTimer : public KLTimeSource::Timer
{
public:
    explicit QtTimer(std::function<void()> onTimeout)
    {
        m_timer.setSingleShot(true);
        // A precise timer keeps millisecond accuracy instead of the slack a coarse timer may add.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(onTimeout));
    }
    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemTimeSource : public KLTimeSource
{
public:
    // The clock starts when the source is made, so elapsedMs counts from then.
    SystemTimeSource() { m_clock.start(); }
    qint64 elapsedMs() const override { return m_clock.elapsed(); }
    std::unique_ptr<Timer> createTimer(std::function<void()> onTimeout) override
    {
        return std::make_unique<QtTimer>(std::move(onTimeout));
    }

private:
    QElapsedTimer m_clock;
};

} // namespace

std::shared_ptr<KLTimeSource> KLTimeSource::system()
{
    // Each call returns a new source with its own zero point.
    return std::make_shared<SystemTimeSource>();
}
