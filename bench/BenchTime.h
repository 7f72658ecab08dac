#pragma once
#include <functional>

// Time and waiting for the benches that run an event loop and print their own figures.
namespace klbench {
double processCpuSeconds(); // user + system, the whole process
double wallSeconds();
void spin(int ms); // runs the event loop this long
bool waitFor(const std::function<bool()> &condition, int ms);
} // namespace klbench
