#pragma once

#include <QString>

// Every default and tuning value of the stand-in query engine, in one place. Environment
// variables override some of them (see fromEnvironment()).
struct QueryEngineSettings
{
    // KESTRUNE_ENGINE_HOST, KESTRUNE_PORT: where the source engine listens.
    QString engineHost = QStringLiteral("127.0.0.1");
    quint16 enginePort = 14532;
    // KESTRUNE_QE_DURATION (seconds): end after this long; 0 runs until SIGINT/SIGTERM.
    int durationMs = 0;
    // KESTRUNE_QE_UNTIL_ALL_STREAMED=1: end as soon as every plan has received tuples.
    bool stopWhenAllStreamed = false;
    // KESTRUNE_FEED_SERVER: the demo feed server program to start when a loopback feed
    // address does not answer; empty: look beside the demo tree and this program.
    QString feedServerProgram;

    QString directory = QStringLiteral("."); // holds demo.qe_config, queryplan/, feeds.config
    QString feedAddressFile = QStringLiteral("feeds.config");

    int viewPeriodMs = 1000;           // the live view is printed this often
    int engineConnectTimeoutMs = 20000; // the engine may still be starting: keep trying this long
    int connectRetryMs = 250;
    int replyTimeoutMs = 30000;         // the engine's own longest wait
    int receiverSettleMs = 100;         // lets the engine accept a receiver before the next request
    int failRetryDelayMs = 500;         // one more try after "fail", in case the engine was still busy
    int feedServerStartTimeoutMs = 10000;
    int feedServerStopTimeoutMs = 5000;

    static QueryEngineSettings fromEnvironment();
};
