#include "Normalizer.h"

#include <QDebug>
#include <QLoggingCategory>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Normalizer {

namespace {

double settingValue(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

std::vector<double> settingValues(const QStringList &texts)
{
    std::vector<double> values;
    values.reserve(static_cast<size_t>(texts.size()));
    for (const QString &text : texts)
        values.push_back(settingValue(text));
    return values;
}

inline bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline void trim(const char *&begin, const char *&end)
{
    while (begin < end && isAsciiSpace(*begin))
        ++begin;
    while (end > begin && isAsciiSpace(end[-1]))
        --end;
}

// A field as QString::toDouble reads it: surrounding white space ignored, an optional sign,
// a decimal number with optional exponent, or "inf". "nan" is not a number here: a tuple must
// stay numbers for its receiver.
inline bool parseField(const char *begin, const char *end, double *value)
{
    trim(begin, end);
    if (begin < end && *begin == '+') {
        ++begin;
        if (begin < end && (*begin == '-' || *begin == '+'))
            return false;
    }
    if (begin == end)
        return false;
    const auto result = std::from_chars(begin, end, *value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end || std::isnan(*value))
        return false;
    // Infinity is spelled "inf" only, as QString::toDouble reads it.
    return !std::isinf(*value) || end - begin == (*begin == '-' ? 4 : 3);
}

} // namespace

Settings Settings::parse(const QString &text)
{
    Settings settings;
    settings.pieces = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    settings.minimumTexts = settings.pieces.at(0).trimmed().split(QLatin1Char(','), Qt::KeepEmptyParts);
    settings.hasBothGroups = settings.pieces.size() >= 2;
    if (settings.hasBothGroups)
        settings.maximumTexts = settings.pieces.at(1).trimmed().split(QLatin1Char(','), Qt::KeepEmptyParts);
    settings.minimums = settingValues(settings.minimumTexts);
    settings.maximums = settingValues(settings.maximumTexts);
    return settings;
}

void formatValue(double value, char *out)
{
    // Exact halfway values between two three-decimal numbers in 0..1 are the odd multiples of
    // 1/16; std::to_chars rounds those to even, QString::number rounds them up.
    const double sixteenths = value * 16.0;
    if (sixteenths == std::floor(sixteenths) && (static_cast<long>(sixteenths) & 1)) {
        const long thousandths = (static_cast<long>(sixteenths) * 125 + 1) / 2;
        out[0] = static_cast<char>('0' + thousandths / 1000);
        out[1] = '.';
        out[2] = static_cast<char>('0' + thousandths / 100 % 10);
        out[3] = static_cast<char>('0' + thousandths / 10 % 10);
        out[4] = static_cast<char>('0' + thousandths % 10);
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    std::memcpy(out, buffer, static_cast<size_t>(result.ptr - buffer));
}

bool normalizeInto(const QString &queryResult, const Settings &settings, QList<QByteArray> &tuples)
{
    const bool logRecords = QLoggingCategory::defaultCategory()->isDebugEnabled();
    const QByteArray text = queryResult.toUtf8();
    const char *cursor = text.constData();
    const char *textEnd = cursor + text.size();
    trim(cursor, textEnd);

    const size_t minimumCount = settings.minimums.size();
    const size_t maximumCount = settings.maximums.size();
    std::vector<char> tuple;

    // An empty (or blank) result is one empty record, like any split of an empty text.
    for (;;) {
        const char *lineEnd = static_cast<const char *>(std::memchr(cursor, '\n', static_cast<size_t>(textEnd - cursor)));
        const char *recordEnd = lineEnd ? lineEnd : textEnd;
        const char *recordBegin = cursor;
        trim(recordBegin, recordEnd);

        const size_t fieldCount = 1 + static_cast<size_t>(std::count(recordBegin, recordEnd, ' '));
        if (fieldCount != minimumCount || fieldCount != maximumCount) {
            qDebug() << "mins maxs " << settings.minimumTexts << "\n" << settings.maximumTexts << "\n";
            qDebug() << fieldCount << " " << minimumCount << " " << maximumCount << "\n";
            qDebug() << "Normalization failed due to wrong settings for min and max\n";
            return false;
        }
        if (logRecords)
            qDebug() << QString::fromUtf8(recordBegin, static_cast<int>(recordEnd - recordBegin)).split(QLatin1Char(' '), Qt::KeepEmptyParts);

        tuple.resize(fieldCount * 6);
        char *out = tuple.data();
        const char *fieldBegin = recordBegin;
        bool numbers = true;
        for (size_t j = 0; j < fieldCount; ++j) {
            const char *space = static_cast<const char *>(std::memchr(fieldBegin, ' ', static_cast<size_t>(recordEnd - fieldBegin)));
            const char *fieldEnd = space ? space : recordEnd;
            double x;
            if (!parseField(fieldBegin, fieldEnd, &x)) {
                numbers = false;
                break;
            }
            const double lo = settings.minimums[j];
            const double hi = settings.maximums[j];
            if (lo > x)
                x = lo;
            if (x > hi)
                x = hi;
            // A minimum equal to its maximum leaves no range to scale into: 0, not 0/0.
            // (+ 0.0 turns a negative zero, from a field "-0" at minimum 0, into 0.)
            double offset = x - lo;
            double range = hi - lo;
            if (std::isinf(range)) {
                // Bounds near the ends of the double range: their difference overflows, and
                // inf / inf would be nan. Halving both is exact and leaves the ratio alone.
                offset = x / 2 - lo / 2;
                range = hi / 2 - lo / 2;
            }
            const double n = hi == lo ? 0.0 : offset / range + 0.0;
            formatValue(n, out);
            out[5] = ' ';
            out += 6;
            fieldBegin = fieldEnd + 1;
        }

        if (logRecords)
            qDebug() << (numbers ? QString::fromLatin1(tuple.data(), static_cast<int>(tuple.size())) : QString());
        if (numbers)
            tuples.append(QByteArray(tuple.data(), static_cast<int>(tuple.size()) - 1));

        if (!lineEnd)
            break;
        cursor = lineEnd + 1;
    }
    return true;
}

} // namespace Normalizer
