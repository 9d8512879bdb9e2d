/*
 * Runs a web feed source as a cycle. On the first turn, and whenever a refresh is due, it
 * downloads the feed file, unpacks it unless it is plain XML, runs the schema's query over it and
 * normalises the result into pendingTuples. Each turn then sends at most one queued tuple. The
 * feed address finds its schema file through the map read in the constructor. Failed downloads are
 * spaced by a back-off, and msUntilNextStep tells the caller how long the next turn can wait.
 */
#include "DataWrapper.h"

#include "FeedConfig.h"
#include "FeedFiles.h"
#include "Normalizer.h"
#include "common/EngineSettings.h"
#include "common/ProcessClock.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

DataWrapper::DataWrapper(const QString &address)
    : refreshPeriod(EngineSettings::feedRefreshMs)
    , address(address)
    , retryInitialMs(EngineSettings::downloadRetryInitialMs)
    , downloadStallMs(EngineSettings::downloadStallMs)
    , archiverWaitMs(EngineSettings::archiverWaitMs)
{
    // The configuration is read once, at construction, so changes to the file need a new source.
    QFile config(QString::fromLatin1(EngineSettings::sourceConfigPath));
    readSourceConfig(config);
}

DataWrapper::~DataWrapper() = default;

void DataWrapper::readSourceConfig(QFile &file)
{
    if (!file.exists())
        qDebug() << "file " << file.fileName() << "not found!\n";
    if (!file.open(QIODevice::ReadOnly))
        qDebug() << "file " << file.fileName() << "cannot open!\n";
    int lineNumber = 0;
    // When the open failed, isOpen ends the loop at once and urlFileMap stays empty.
    while (file.isOpen() && !file.atEnd()) {
        ++lineNumber;
        const QString line = FeedConfig::readTextLine(file);
        if (!FeedConfig::addConfigLine(urlFileMap, line))
            qDebug() << "line" << lineNumber << "of" << file.fileName() << "has fewer than three fields, skipped:" << line;
    }
    qDebug() << "test url maps" << urlFileMap << "\n";
}

QStringList DataWrapper::readSchema()
{
    QString schemaName;
    // An address missing from the map, or an empty map, leaves schemaName empty.
    if (urlFileMap.isEmpty())
        qDebug() << "url_file map is empty\n";
    else
        schemaName = urlFileMap.value(address);

    QStringList values;
    QFile schema(QString::fromLatin1(EngineSettings::schemaDir) + schemaName);
    // A schema that cannot be opened gives an empty list, which transformFeed then rejects for
    // having fewer than two values.
    if (!schema.open(QIODevice::ReadOnly))
        return values;
    int lineNumber = 0;
    while (!schema.atEnd()) {
        ++lineNumber;
        const QString line = FeedConfig::readTextLine(schema);
        QString value;
        if (FeedConfig::schemaLineValue(line, &value))
            values.append(value);
        else
            qDebug() << "line" << lineNumber << "of" << schema.fileName() << "has no \";=\", skipped:" << line;
    }
    return values;
}

bool DataWrapper::downloadFeed()
{
    return FeedFiles::downloadFeedFile(address, downloadStallMs);
}

bool DataWrapper::unpackFeed()
{
    return FeedFiles::unpackFeedFile(FeedFiles::feedFileName(address), archiverWaitMs);
}

bool DataWrapper::transformFeed()
{
    const QStringList values = readSchema();
    // values[0] is the query and values[1] the normalization settings; any further values are
    // ignored here.
    if (values.size() < 2) {
        qDebug() << "no query and normalization settings for" << address << ": the schema gave" << values.size() << "values\n";
        return false;
    }
    const QString &queryText = values.at(0);
    qDebug() << queryText << "\n";

    QString feedName = FeedFiles::feedFileName(address);
    // Any name not ending in "xml" is taken as an archive. For example, "feed.xml.gz" is unpacked
    // and then read as "feed.xml".
    if (!FeedFiles::isPlainXml(feedName)) {
        if (!unpackFeed())
            return false;
        feedName = FeedFiles::unpackedFileName(feedName);
    }
    const QString path = QString::fromLatin1(EngineSettings::dataDir) + feedName;
    qDebug() << path << "\n";

    QFile feed(path);
    if (!feed.open(QIODevice::ReadOnly)) {
        qDebug() << "File " << feed.fileName() << " open failed\n";
        return false;
    }
    qDebug() << "parse file name " << feed.fileName() << "\n";
    const QByteArray document = feed.readAll();
    feed.close();

    QString result;
    if (!FeedFiles::runFeedQuery(queryText, document, &result))
        return false;
    return normalizeRecords(result, values.at(1));
}

bool DataWrapper::normalizeRecords(QString queryResult, QString settings)
{
    const Normalizer::Settings parsed = Normalizer::Settings::parse(settings);
    qDebug() << parsed.pieces;
    if (!parsed.hasBothGroups) {
        qDebug() << "Normalization failed: the settings" << settings << "need minimums and maximums\n";
        return false;
    }
    return Normalizer::normalizeInto(queryResult, parsed, pendingTuples);
}

bool DataWrapper::attemptDownload()
{
    const bool ok = downloadFeed();
    lastAttemptTimer.start();
    // The attempt timer restarts on every try. For example, with retryInitialMs 1000 and
    // refreshPeriod 60000, consecutive failures give 1000, 2000, 4000 … 32000, then 60000 and no
    // more; one success resets the delay to 0.
    retryDelayMs = ok ? 0 : std::min(retryDelayMs == 0 ? retryInitialMs : retryDelayMs * 2, refreshPeriod);
    return ok;
}

bool DataWrapper::refreshOverdue() const
{
    // Stays true from a failed download until one succeeds, whatever the refresh timer says;
    // otherwise it turns true once refreshPeriod has passed since the last successful download.
    return retryDelayMs > 0 || (refreshTimer.isValid() && refreshTimer.elapsed() >= refreshPeriod);
}

qint64 DataWrapper::msUntilRetry() const
{
    // For example, a delay of 4000 with 1500 elapsed gives 2500; the result never goes below 0.
    return retryDelayMs > 0 ? std::max<qint64>(0, retryDelayMs - lastAttemptTimer.elapsed()) : 0;
}

bool DataWrapper::ConsumeATuple()
{
    if (firstTime) {
        // Cleared before the download, so after a failed first attempt the retry runs through
        // refreshOverdue, which holds because retryDelayMs is then above 0.
        firstTime = false;
        if (!attemptDownload())
            return false;
        // The timer starts even if the transformation then fails, so the next download waits a
        // full refreshPeriod.
        refreshTimer.start();
        if (!transformFeed())
            return false;
    }
    if (refreshOverdue()) {
        // While downloads fail, tuples still waiting are held back, as in any turn whose
        // download fails; the back-off only spaces the attempts.
        if (msUntilRetry() > 0)
            return false;
        if (!attemptDownload())
            return false;
        refreshTimer.start();
        if (!transformFeed())
            return false;
    }
    if (pendingTuples.isEmpty())
        return false;
    tupleTimestamp = ProcessClock::now();
    // Tuples leave in the order normalizeRecords queued them, one per turn.
    sendTuple(tupleTimestamp, pendingTuples.takeFirst());
    return true;
}

int DataWrapper::msUntilNextStep() const
{
    if (firstTime)
        return 0;
    // A refresh that is due without a failure gives 0, so the download runs on the next turn.
    if (refreshOverdue())
        return int(msUntilRetry());
    if (!pendingTuples.isEmpty())
        return 0;
    // For example, with an empty queue and 45000 of a 60000 period gone, the answer is 15000.
    return int(std::max<qint64>(0, refreshPeriod - refreshTimer.elapsed()));
}
