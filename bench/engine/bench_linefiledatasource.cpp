// Loading a line file for replay, against reading the same file into memory at all.
// The file: 100 MB of 40-byte lines (39 bytes and a line feed), written once per run into a
// temporary directory. Peak memory is the growth of the process's peak resident set while
// the source is built, over the file size.
#include "common/EngineLog.h"
#include "operator/source/generator/data_source/LineFileDataSource.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr qint64 fileSize = 100 * 1000 * 1000;
constexpr int lineLength = 40;

const QString &dataFile()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("replay.txt"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray chunk;
        for (int i = 0; i < 25000; ++i) {
            QByteArray line = QByteArray::number(i) + ",0.125,0.250,0.375,0.500,";
            line = line.leftJustified(lineLength - 1, 'x', true) + '\n';
            chunk += line;
        }
        for (qint64 written = 0; written < fileSize; written += chunk.size())
            file.write(chunk);
    }
    return path;
}

// kB from a line of /proc/self/status.
long statusKb(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

void resetPeakResidentSet()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void quietEngine()
{
    EngineLog::setCaptureForTesting([](const QByteArray &) {});
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

void BM_ReadFileIntoMemory(benchmark::State &state)
{
    const QString path = dataFile();
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QByteArray content = file.readAll();
        benchmark::DoNotOptimize(content.data());
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_ReadFileIntoMemory)->Unit(benchmark::kMillisecond);

void BM_LoadLineFileDataSource(benchmark::State &state)
{
    quietEngine();
    const QString path = dataFile();
    const qint64 size = QFile(path).size();
    double peakRatio = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakResidentSet();
        const long before = statusKb("VmRSS");
        state.ResumeTiming();
        {
            LineFileDataSource source(path);
            benchmark::DoNotOptimize(source.lineCount());
            state.PauseTiming();
            const long peak = statusKb("VmHWM");
            peakRatio = std::max(peakRatio, double(peak - before) * 1024.0 / double(size));
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["peak_memory_over_file_size"] = peakRatio;
}
BENCHMARK(BM_LoadLineFileDataSource)->Unit(benchmark::kMillisecond);

// Handing out lines once loaded: a shared view, no byte copied.
void BM_NextLine(benchmark::State &state)
{
    quietEngine();
    LineFileDataSource source(dataFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(source.next().constData());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NextLine);

} // namespace

BENCHMARK_MAIN();
