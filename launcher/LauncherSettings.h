#pragma once

#include <QtGlobal>

// Every path, name and tuning value of the launcher, in one place. Paths are relative to the
// launcher's working directory, which lies beside the engines' directories.
namespace LauncherSettings {

#ifdef Q_OS_WIN
#define KESTRUNE_PROGRAM_SUFFIX ".exe"
#else
#define KESTRUNE_PROGRAM_SUFFIX ""
#endif

constexpr char templateDirectory[] = "../kestrune_query_engine/template/";
constexpr char planDirectory[] = "../kestrune_query_engine/queryplan/";
constexpr char libraryIndexPath[] = "../kestrune_query_engine/demo.qe_config";

// One engine that "Launch Stream Engine" starts: its directory, the program file in it, and
// the debug line written once it runs. Its output goes to <program>.log in its directory.
struct EngineProgram
{
    const char *directory;
    const char *program;
    const char *startedLine;
};

// In start order.
constexpr EngineProgram engines[] = {
    {"../kestrune_gen_engine/", "kestrune_source_engine" KESTRUNE_PROGRAM_SUFFIX, "source engine started"},
    {"../glyphorn_qt_stream/", "Glyphorn" KESTRUNE_PROGRAM_SUFFIX, "visual engine started"},
    {"../kestrune_query_engine/", "kestrune_query_engine" KESTRUNE_PROGRAM_SUFFIX, "query engine started"},
};

// Waiting for an engine to start runs in rounds; a program still starting after the last
// round is given up as not startable, so the window never waits forever.
constexpr int engineStartWaitMs = 10000;
constexpr int engineStartRounds = 3;

// When the window closes, each engine still running gets this long to end after a terminate
// request before it is killed.
constexpr int engineStopWaitMs = 5000;

} // namespace LauncherSettings
