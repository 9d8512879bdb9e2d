#pragma once

#include <QtGlobal>

// Guards an internal invariant of the engine in every build type (Q_ASSERT vanishes from
// release builds): on failure the process stops with the condition and the source file named.
#define ENGINE_ASSERT(condition, sourceFile)                                                       \
    do {                                                                                           \
        if (!(condition))                                                                          \
            qFatal("ASSERT: \"%s\" in file %s", #condition, sourceFile);                          \
    } while (false)
