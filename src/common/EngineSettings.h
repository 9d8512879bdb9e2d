#pragma once

#include <QHostAddress>
#include <QString>

// Every default and tuning value of the source engine, in one place. The environment
// variables KESTRUNE_PORT, KESTRUNE_LISTEN_ADDRESS and KESTRUNE_7Z override the first three.
namespace EngineSettings {

constexpr quint16 defaultPort = 14532;
constexpr const char *defaultListenAddress = "127.0.0.1";
constexpr const char *defaultArchiver = "7z";

// File replay: one block of tuplesPerBlock lines every replayIntervalMs of process clock.
constexpr int replayIntervalMs = 6000;
constexpr int tuplesPerBlock = 500;
// Each "slow-down-an-operator" lengthens a source's interval by this much.
constexpr int slowDownStepMs = 10;

// The executor polls an empty source list this often.
constexpr int emptyPollMs = 500;

// Every blocking wait of the engine: socket writes, the archiver, a stalled download.
constexpr int socketWaitMs = 30000;
constexpr int archiverWaitMs = 30000;
constexpr int downloadStallMs = 30000;

// Web sources refresh their feed this often; a failed download is retried after
// downloadRetryInitialMs, doubling while failures go on, up to feedRefreshMs.
constexpr int feedRefreshMs = 30000;
constexpr int downloadRetryInitialMs = 1000;

// Folder of data files, the source configuration and the schemas, relative to the
// engine's working directory.
constexpr const char *dataDir = "./data/";
constexpr const char *sourceConfigPath = "./data/source.config";
constexpr const char *schemaDir = "./data/schemas/";

// KESTRUNE_PORT, or defaultPort when unset or not a valid port number.
quint16 port();
// KESTRUNE_LISTEN_ADDRESS, or defaultListenAddress when unset or not an address.
QHostAddress listenAddress();
// KESTRUNE_7Z, or defaultArchiver when unset or empty.
QString archiverProgram();

} // namespace EngineSettings
