#pragma once

#include <QString>

// What every fuzz target needs once per process: a Qt application object, silence (the
// engine's standard output, Qt's debug lines and message boxes go nowhere, fatal messages
// still abort) and a private working directory that is removed at exit.
namespace FuzzSupport {

// Sets everything up; returns the working directory, now the current one.
QString setUp();

} // namespace FuzzSupport

// A condition every input must keep; a failure is a finding and aborts with the text.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            qFatal("fuzz check failed: %s (%s:%d)", #condition, __FILE__, __LINE__);              \
    } while (false)
