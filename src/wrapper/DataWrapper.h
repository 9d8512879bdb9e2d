#pragma once

#include "operator/source/TupleSource.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QFile;

// The web source: downloads its feed file (the last segment of its address) into "./data/"
// at its first turn and then every refreshPeriod, unpacks it with the archiver unless it is
// plain XML, runs the feed's XQuery from its schema file, normalises every field into 0..1 and
// sends one queued tuple per turn. The feed addresses and schema files are data:
// "./data/source.config" and "./data/schemas/".
class DataWrapper : public TupleSource
{
public:
    explicit DataWrapper(const QString &address);
    ~DataWrapper() override;

    // One turn: downloads and transforms when a download is due, then sends the oldest
    // waiting tuple, if any. A turn whose download or transformation fails sends nothing.
    bool ConsumeATuple() override;
    // 0 while a tuple can be sent or a download is due, else the time until the next
    // download (or retry).
    int msUntilNextStep() const override;

    // Fills urlFileMap from the configuration file (not yet open).
    void readSourceConfig(QFile &file);
    // The values of this source's schema file, in line order: the query text, the
    // normalization settings, and any further values.
    QStringList readSchema();
    // Fetches the feed file; true when it has been written.
    bool downloadFeed();
    // Extracts the compressed feed file and deletes the archive; true on success.
    bool unpackFeed();
    // Turns the downloaded feed into queued tuples; true when the query was valid and every
    // record matched the normalization settings.
    bool transformFeed();
    // Appends one tuple per valid record of the query result to pendingTuples.
    bool normalizeRecords(QString queryResult, QString settings);

    const QMap<QString, QString> &sourceConfig() const { return urlFileMap; }
    const QList<QByteArray> &queuedTuples() const { return pendingTuples; }

    // Tests shorten the waits of the cycle through these.
    void setRefreshPeriod(int milliseconds) { refreshPeriod = milliseconds; }
    void setRetryInitialDelay(int milliseconds) { retryInitialMs = milliseconds; }
    void setDownloadStallTimeout(int milliseconds) { downloadStallMs = milliseconds; }
    void setArchiverWait(int milliseconds) { archiverWaitMs = milliseconds; }

private:
    // Runs downloadFeed and keeps the retry back-off: after a failure the next attempt waits
    // retryInitialMs, doubling with every further failure up to refreshPeriod.
    bool attemptDownload();
    // A refresh is due, or a failed download waits to be retried.
    bool refreshOverdue() const;
    // Time left of the back-off after a failed download; 0 when an attempt may be made.
    qint64 msUntilRetry() const;

    QMap<QString, QString> urlFileMap;
    qint32 refreshPeriod;
    QElapsedTimer refreshTimer;   // since the last successful download; invalid before the first
    qint32 tupleTimestamp = 0;
    QList<QByteArray> pendingTuples;
    bool firstTime = true;
    QString address;

    qint32 retryInitialMs;
    qint32 retryDelayMs = 0;      // 0 while downloads succeed
    QElapsedTimer lastAttemptTimer;
    qint32 downloadStallMs;
    qint32 archiverWaitMs;
};
