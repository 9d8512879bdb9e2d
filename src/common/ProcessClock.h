#pragma once

#include <QtGlobal>

// The process clock: wall milliseconds since the engine process started, from a monotonic
// timer, as a signed 32-bit value. It stamps tuples and tuple messages and paces the file
// replay. (The C library's clock() counts processor time on Linux and must not be used.)
namespace ProcessClock {

qint32 now();

// Tests replace the clock with a function of their own (nullptr restores the real clock), so
// that time-stamped bytes and interval boundaries can be checked exactly.
using Source = qint32 (*)();
void setSourceForTesting(Source source);

} // namespace ProcessClock
