#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// Normalisation of query results into tuples: every field of a record is mapped linearly into
// 0..1 with the minimum and maximum of its position and written with three decimals; the
// fields of a tuple are separated by single spaces ("0.500 0.500 0.750").
namespace Normalizer {

// The normalization settings of a schema: "<minimums> <maximums>", each group a comma-separated
// list of numbers, one per field. A number that does not parse (or is not finite) counts as 0;
// anything after a second space is ignored.
struct Settings
{
    QStringList pieces;          // the settings split at every single space
    QStringList minimumTexts;    // group 1 split at ","
    QStringList maximumTexts;    // group 2 split at ","
    std::vector<double> minimums;
    std::vector<double> maximums;
    bool hasBothGroups = false;  // false when the text has no second group

    static Settings parse(const QString &text);
};

// Splits the query result into records (lines) and fields (single spaces), normalises each
// record and appends its tuple to 'tuples'. A record with a field that is not a number is
// dropped. Returns false at the first record whose field count differs from the number of
// minimums or maximums; the tuples of the records before it stay appended. The per-record
// debug lines are only built when debug output is enabled.
bool normalizeInto(const QString &queryResult, const Settings &settings, QList<QByteArray> &tuples);

// One normalised value in 0..1 written as "d.ddd" (exactly 5 characters, no terminator).
// Halfway cases round up, as QString::number(value, 'f', 3) does.
void formatValue(double value, char *out);

} // namespace Normalizer
