#pragma once

#include <QByteArray>
#include <QString>

// The placeholders of a query-plan template, in the order in which a save replaces them.
namespace Placeholder {
constexpr char sourceName[] = "??SourceName";
constexpr char schemaId[] = "??SchemaId";
constexpr char outputMode[] = "??outputmode";
constexpr char windowSize[] = "??windowSize";
constexpr char slideSize[] = "??slideSize";
constexpr char rangeThreshold[] = "??rangeThreshold";
constexpr char countThreshold[] = "??countThreshold";
} // namespace Placeholder

// The template file for a data source (combo-box index) and the summarization choice, e.g.
// dim_4_sum.txt. An index outside the three sources contributes no dimension part.
QString templateFileName(int sourceIndex, bool summarize);

// In plan, replaces the placeholder that starts at byte position by the Latin-1 bytes of value.
// Every other byte stays as it is.
void replacePlaceholder(QByteArray &plan, const QByteArray &placeholder, const QString &value,
                        int position);

// Replaces the first occurrence of placeholder (searched from byte 0) by value. Returns false,
// leaving plan untouched, when the placeholder does not occur.
bool replaceFirstPlaceholder(QByteArray &plan, const QByteArray &placeholder, const QString &value);
