/*
 * Sends every KLHaptics call to one process-wide backend, kept in a function-local static shared
 * pointer that starts as the null backend. setBackend replaces it, and passing null installs the
 * null backend again, so fire always has an object to call.
 */
#include "feedback/Haptics.h"

KLHapticsBackend::~KLHapticsBackend() = default;

namespace KLHaptics {
namespace {
std::shared_ptr<KLHapticsBackend> &current()
{
    static std::shared_ptr<KLHapticsBackend> b = std::make_shared<KLNullHaptics>();
    return b;
}
void fire(KLHapticKind kind)
{
    current()->fire(kind);
}
} // namespace

void tap() { fire(KLHapticKind::tap); }
void detent() { fire(KLHapticKind::detent); }
void heavy() { fire(KLHapticKind::heavy); }
void success() { fire(KLHapticKind::success); }
void warning() { fire(KLHapticKind::warning); }
void error() { fire(KLHapticKind::error); }

void setBackend(std::shared_ptr<KLHapticsBackend> backend)
{
    current() = backend ? std::move(backend) : std::make_shared<KLNullHaptics>();
}

std::shared_ptr<KLHapticsBackend> backend()
{
    return current();
}
} // namespace KLHaptics
