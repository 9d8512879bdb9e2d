/*
 * Maps combo-box indices to source descriptions, builds default plan names and checks the
 * parameter texts. Everything here is a free function over constant data, with no state.
 */
#include "QueryPlanParameters.h"

#include <iterator>

namespace {
// Row i describes item i of dataSourceComBox, so the order must match the item order in
// retranslateForm.
constexpr DataSourceInfo dataSources[] = {
    {"ORCL", "ORCL", "data/ORCL.txt", "dim_3", "1"},
    {"traffic", "Traffic", "RealTraffic", "dim_3", "20"},
    {"earthquake", "Earthquake", "RealEarthquake", "dim_4", "23"},
};
} // namespace

const DataSourceInfo *dataSourceAt(int index)
{
    // A negative index such as -1, which a combo box reports when nothing is selected, yields
    // nullptr just as an index past the end does.
    if (index < 0 || index >= int(std::size(dataSources)))
        return nullptr;
    return &dataSources[index];
}

// For example, "Traffic" with evolution off and summarization on gives
// Traffic_no_Evo_with_Sum.txt.
QString defaultPlanFileName(const QString &sourceLabel, bool evolution, bool summarize)
{
    QString name = sourceLabel;
    name += evolution ? QLatin1String("_Evo") : QLatin1String("_no_Evo");
    name += summarize ? QLatin1String("_with_Sum") : QLatin1String("_no_Sum");
    name += QLatin1String(".txt");
    return name;
}

QString planParameterError(const QString &windowSize, const QString &slideSize,
                           const QString &rangeThreshold, const QString &countThreshold)
{
    bool windowOk = false;
    bool slideOk = false;
    bool rangeOk = false;
    bool countOk = false;
    // toInt fails on text such as "1.5", on empty text and on values beyond int, which leaves the
    // flag false.
    const int window = windowSize.toInt(&windowOk, 10);
    const int slide = slideSize.toInt(&slideOk, 10);
    const double range = rangeThreshold.toDouble(&rangeOk);
    const int count = countThreshold.toInt(&countOk, 10);

    if (!windowOk || !slideOk || !rangeOk || !countOk)
        return QStringLiteral("Only numbers are allowed");
    // This comparison comes before the positivity check. Window 0 with slide 5 therefore reports
    // the slide message, and window 0 with slide 0 falls through to the positivity message.
    if (window < slide)
        return QStringLiteral("Slide size must be smaller than window size");
    if (window < 1 || slide < 1)
        return QStringLiteral("window and slide size must be positive numbers");
    // Written so that a range that is not a number fails as well.
    if (!(range >= 0.0 && range <= 1.0))
        return QStringLiteral("Range can only be numbers between [0,1]");
    // Equality passes: a count of 1000 with a window of 1000 is accepted.
    if (window < count)
        return QStringLiteral("Count must be smaller than window size");
    if (count < 1)
        return QStringLiteral("Count must be a positive number");
    return QString();
}
