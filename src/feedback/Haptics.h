#pragma once
#include <QList>
#include <memory>

enum class KLHapticKind { tap, detent, heavy, success, warning, error };

// Where haptic feedback goes. Each fire() stands for one fresh feedback generator fired once.
class KLHapticsBackend
{
public:
    virtual ~KLHapticsBackend();
    virtual void fire(KLHapticKind kind) = 0;
};

// Desktop machines have no haptic engine: feedback is dropped.
class KLNullHaptics : public KLHapticsBackend
{
public:
    void fire(KLHapticKind) override {}
};

// Keeps what fired, in order, for tests.
class KLRecordingHaptics : public KLHapticsBackend
{
public:
    void fire(KLHapticKind kind) override { fired.append(kind); }
    QList<KLHapticKind> fired;
};

namespace KLHaptics {
void tap();     // impact, light
void detent();  // impact, medium
void heavy();   // impact, heavy
void success(); // notification, success
void warning(); // notification, warning
void error();   // notification, error

// Installs the backend (the null backend when none is given).
void setBackend(std::shared_ptr<KLHapticsBackend> backend);
std::shared_ptr<KLHapticsBackend> backend();
} // namespace KLHaptics
