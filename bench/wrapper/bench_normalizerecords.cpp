// normalizeRecords over 100,000 records of 4 fields, beside (a) a plain loop that only parses,
// clamps, scales and formats the same numbers with std::from_chars/std::to_chars, and (b) a
// straightforward QString split/toDouble/QString::number version. Debug output is off: with it
// on, the two debug lines per record cost far more than the normalisation itself.

#include "wrapper/Normalizer.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>

namespace {

// 100,000 records of 4 fields give 400,000 fields per iteration, the figure setFieldRate reports.
constexpr int recordCount = 100000;
constexpr int fieldsPerRecord = 4;
// Per-field minimums before the blank and maximums after it, the format BM_QStringSplitLoop splits
// by hand; the charconv loop hardcodes the same values.
const QString settingsText = QStringLiteral("0,-180,-90,0 10,180,90,700");

const QString &queryResult()
{
    // Built once on first use from the fixed seed 7, so every run and every benchmark sees the
    // same text. Each range reaches past its clamp (magnitude -1 to 11 against 0 to 10), so
    // clamping is exercised.
    static const QString text = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> magnitude(-1.0, 11.0);
        std::uniform_real_distribution<double> longitude(-190.0, 190.0);
        std::uniform_real_distribution<double> latitude(-95.0, 95.0);
        std::uniform_real_distribution<double> depth(0.0, 700.0);
        QString result;
        // About 32 characters per record, so the string need not keep regrowing.
        result.reserve(recordCount * 32);
        for (int i = 0; i < recordCount; ++i) {
            result += QString::number(magnitude(random), 'f', 1) + ' ' + QString::number(longitude(random), 'f', 4)
                      + ' ' + QString::number(latitude(random), 'f', 4) + ' '
                      + QString::number(depth(random), 'f', 2) + '\n';
        }
        return result;
    }();
    return text;
}

void setFieldRate(benchmark::State &state)
{
    // kIsRate divides the total by elapsed time, giving fields per second.
    state.counters["fields/s"] = benchmark::Counter(double(state.iterations()) * recordCount * fieldsPerRecord,
                                                    benchmark::Counter::kIsRate);
}

void BM_NormalizeRecords(benchmark::State &state)
{
    const QString &text = queryResult();
    QList<QByteArray> tuples;
    for (auto _ : state) {
        // The settings are parsed inside the timed loop, just as the QString version splits its
        // settings on each pass.
        const Normalizer::Settings settings = Normalizer::Settings::parse(settingsText);
        Normalizer::normalizeInto(text, settings, tuples);
        // The count check and the clearing are untimed; clearing gives each pass an empty list to
        // fill.
        state.PauseTiming();
        if (tuples.size() != recordCount)
            state.SkipWithError("wrong tuple count");
        tuples.clear();
        state.ResumeTiming();
    }
    setFieldRate(state);
}
BENCHMARK(BM_NormalizeRecords)->Unit(benchmark::kMillisecond);

// (a) The practical limit: parse, clamp, scale and format only, into one reused buffer.
void BM_PlainCharconvLoop(benchmark::State &state)
{
    // Converted once, outside the timing, so the loop works on plain bytes.
    const std::string text = queryResult().toStdString();
    const double minimums[fieldsPerRecord] = {0, -180, -90, 0};
    const double maximums[fieldsPerRecord] = {10, 180, 90, 700};
    std::string out;
    out.reserve(text.size());
    for (auto _ : state) {
        out.clear();
        const char *p = text.data();
        const char *end = p + text.size();
        while (p < end) {
            const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!lineEnd)
                lineEnd = end;
            for (int j = 0; j < fieldsPerRecord && p < lineEnd; ++j) {
                double x;
                // from_chars stops at the separator, which p then skips. Each field is clamped,
                // scaled to 0–1 and printed with 3 decimals: depth 350 gives 350 / 700 = 0.500,
                // and longitude -190 clamps to -180 and gives 0.000.
                const auto parsed = std::from_chars(p, lineEnd, x);
                p = parsed.ptr + 1;
                x = std::min(std::max(x, minimums[j]), maximums[j]);
                const double n = (x - minimums[j]) / (maximums[j] - minimums[j]);
                char buffer[32];
                const auto written = std::to_chars(buffer, buffer + sizeof buffer, n, std::chars_format::fixed, 3);
                out.append(buffer, size_t(written.ptr - buffer));
                out.push_back(' ');
            }
            // Replaces the space after the last field with the line end.
            out.back() = '\n';
            p = lineEnd + 1;
        }
        benchmark::DoNotOptimize(out.data());
    }
    setFieldRate(state);
}
BENCHMARK(BM_PlainCharconvLoop)->Unit(benchmark::kMillisecond);

// (b) The straightforward Qt version.
void BM_QStringSplitLoop(benchmark::State &state)
{
    const QString &text = queryResult();
    QList<QByteArray> tuples;
    for (auto _ : state) {
        // The settings are split again on every pass.
        const QStringList pieces = settingsText.split(' ');
        const QStringList minimums = pieces.at(0).trimmed().split(',');
        const QStringList maximums = pieces.at(1).trimmed().split(',');
        const QStringList records = text.trimmed().split('\n');
        for (const QString &record : records) {
            const QStringList fields = record.trimmed().split(' ');
            QString tuple;
            for (int j = 0; j < fields.size(); ++j) {
                bool ok = false;
                // A field that does not parse empties the tuple, and an empty tuple is not
                // appended, so the whole record is dropped.
                double x = fields.at(j).toDouble(&ok);
                if (!ok) {
                    tuple.clear();
                    break;
                }
                // Both bounds are parsed again for every field of every record, which is part of
                // this version's cost.
                const double lo = minimums.at(j).toDouble();
                const double hi = maximums.at(j).toDouble();
                if (lo > x)
                    x = lo;
                if (x > hi)
                    x = hi;
                // For example, latitude 45 gives (45 + 90) / 180 = 0.75, appended as "0.750 ".
                tuple += QString::number((x - lo) / (hi - lo), 'f', 3) + ' ';
            }
            tuple = tuple.trimmed();
            if (!tuple.isEmpty())
                tuples.append(tuple.toLatin1());
        }
        state.PauseTiming();
        tuples.clear();
        state.ResumeTiming();
    }
    setFieldRate(state);
}
BENCHMARK(BM_QStringSplitLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Turns off debug output in the default category, so its lines are not part of the timing.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
