#pragma once

#include <QString>

// What the window knows about each data source of dataSourceComBox, by item index.
struct DataSourceInfo
{
    const char *debugLine;  // written to the debug channel when the source is chosen
    const char *label;      // first part of the default file name
    const char *sourceName; // value of "??SourceName"
    const char *dimension;  // first part of the template file name
    const char *schemaId;   // value of "??SchemaId"
};

// The source at a combo-box index, or nullptr for an index outside the three items.
const DataSourceInfo *dataSourceAt(int index);

// The name a plan is saved under unless the user types another, e.g. Traffic_Evo_with_Sum.txt.
QString defaultPlanFileName(const QString &sourceLabel, bool evolution, bool summarize);

// Checks the four parameter texts as the window holds them, in a fixed order, and returns the
// message of the first check that fails, or an empty string when all pass. Window size, slide
// size and count threshold are base-10 signed 32-bit integers, the range threshold a double.
QString planParameterError(const QString &windowSize, const QString &slideSize,
                           const QString &rangeThreshold, const QString &countThreshold);

// Title of the box that shows a failed parameter check.
constexpr char parameterErrorTitle[] = "Parameter Setting Error";
