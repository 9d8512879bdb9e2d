// transformFeed on a 2 MB feed of 20,000 records, split into its steps: reading the feed
// file, running the query, normalising the query result; and the whole operation. Debug
// output is off (see bench_normalizerecords.cpp).

#include "wrapper/DataWrapper.h"
#include "wrapper/FeedFiles.h"
#include "wrapper/Normalizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// The feed holds this many quake records; BM_NormalizeFeed and BM_TransformFeed skip with an error
// unless exactly this many tuples come out.
constexpr int recordCount = 20000;
// The same string is written into source.config, so a DataWrapper built from it in
// BM_TransformFeed finds the feed's entry there.
const QString address = QStringLiteral("http://127.0.0.1/quakes.xml");
// For each quake the query emits mag, lon, lat and depth separated by blanks and ended by '&#10;',
// a line feed, so the result has one line per record.
const QString queryText = QStringLiteral(
    "for $q in doc($myDoc)//quake return concat($q/mag, ' ', $q/lon, ' ', $q/lat, ' ', $q/depth, '&#10;')");
// The numbers match the ranges makeFeed draws each value from, in the query's column order: 0 and
// 10 for mag, -180 and 180 for lon, -90 and 90 for lat, 0 and 700 for depth.
const QString settingsText = QStringLiteral("0,-180,-90,0 10,180,90,700");

// Each record takes about 100 bytes, so 20,000 of them give the 2 MB feed.
QByteArray makeFeed()
{
    // The fixed seed makes every run build the same bytes, so timings compare across runs.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quakes>\n";
    for (int i = 0; i < recordCount; ++i) {
        // Ids run from q100000 to q119999, so every id has the same length.
        xml += "  <quake id=\"q" + QByteArray::number(100000 + i) + "\">"
               "<mag>" + QByteArray::number(unit(random) * 10, 'f', 1) + "</mag>"
               "<lon>" + QByteArray::number(unit(random) * 360 - 180, 'f', 4) + "</lon>"
               "<lat>" + QByteArray::number(unit(random) * 180 - 90, 'f', 4) + "</lat>"
               "<depth>" + QByteArray::number(unit(random) * 700, 'f', 2) + "</depth></quake>\n";
    }
    return xml + "</quakes>\n";
}

// A working folder with the feed, its configuration and schema, for the whole run.
struct FeedFolder
{
    // The QTemporaryDir member exists before this body runs, and switching into it first makes
    // every later relative path, such as data/source.config, resolve inside it for the rest of the
    // process.
    FeedFolder()
    {
        QDir::setCurrent(dir.path());
        QDir().mkpath(QStringLiteral("data/schemas"));
        feed = makeFeed();
        write(QStringLiteral("data/quakes.xml"), feed);
        write(QStringLiteral("data/source.config"), "quakes url=" + address.toUtf8() + " schema=quakes.txt\n");
        write(QStringLiteral("data/schemas/quakes.txt"),
              "query;=" + queryText.toUtf8() + "\nnormalization;=" + settingsText.toUtf8() + "\n");
        // The query result is computed once here, so BM_NormalizeFeed times normalization alone.
        FeedFiles::runFeedQuery(queryText, feed, &queryResult);
    }
    // Open and write results are not checked.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    QTemporaryDir dir;
    QByteArray feed;
    QString queryResult;
};

// A function-local static: whichever benchmark runs first builds the folder, after main has
// created the QCoreApplication.
FeedFolder &folder()
{
    static FeedFolder instance;
    return instance;
}

void BM_ReadFeed(benchmark::State &state)
{
    // Called only for its side effect: the feed file and the working directory must exist before
    // the loop.
    folder();
    for (auto _ : state) {
        QFile file(QStringLiteral("./data/quakes.xml"));
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["feed bytes"] = double(folder().feed.size());
}
BENCHMARK(BM_ReadFeed)->Unit(benchmark::kMillisecond);

void BM_QueryFeed(benchmark::State &state)
{
    const QByteArray &feed = folder().feed;
    for (auto _ : state) {
        QString result;
        FeedFiles::runFeedQuery(queryText, feed, &result);
        benchmark::DoNotOptimize(result.constData());
    }
}
BENCHMARK(BM_QueryFeed)->Unit(benchmark::kMillisecond);

// Settings::parse runs inside the timed region, so its cost counts with normalizeInto; the check
// and the clearing of tuples are paused.
void BM_NormalizeFeed(benchmark::State &state)
{
    const QString &result = folder().queryResult;
    QList<QByteArray> tuples;
    for (auto _ : state) {
        Normalizer::normalizeInto(result, Normalizer::Settings::parse(settingsText), tuples);
        state.PauseTiming();
        if (tuples.size() != recordCount)
            state.SkipWithError("wrong tuple count");
        tuples.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NormalizeFeed)->Unit(benchmark::kMillisecond);

// Constructing and deleting the wrapper are paused, so only transformFeed and the size check are
// timed.
void BM_TransformFeed(benchmark::State &state)
{
    folder();
    for (auto _ : state) {
        state.PauseTiming();
        auto *wrapper = new DataWrapper(address);
        state.ResumeTiming();
        if (!wrapper->transformFeed() || wrapper->queuedTuples().size() != recordCount)
            state.SkipWithError("transformation failed");
        state.PauseTiming();
        delete wrapper;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TransformFeed)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Debug output of the default category is turned off so that its logging is not timed.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
