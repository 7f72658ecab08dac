#pragma once
#include <QtGlobal>

#include <functional>
#include <memory>

// Time as the adapter link sees it: a steady millisecond count and single-shot timers. The
// transport runs on the system's unless it is given another, so that a test or the fuzzer can let
// time pass at will.
class KLTimeSource
{
public:
    // Calls its function once the time it was started for has passed, unless stopped first.
    class Timer
    {
    public:
        virtual ~Timer();
        // (Re)starts it: due ms milliseconds from now.
        virtual void start(int ms) = 0;
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
    };

    virtual ~KLTimeSource();
    // Milliseconds since a fixed moment; never goes back.
    virtual qint64 elapsedMs() const = 0;
    virtual std::unique_ptr<Timer> createTimer(std::function<void()> onTimeout) = 0;

    // The system's: a monotonic clock and precise Qt timers on the creating thread's event loop.
    static std::shared_ptr<KLTimeSource> system();
};
