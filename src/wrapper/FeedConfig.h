#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class QIODevice;

// Parsing of the two kinds of text files that describe a web feed: the source configuration
// ("./data/source.config", feed address -> schema file name) and a schema file (query text and
// normalization settings). Plain functions over devices and strings, so they can be tested alone.
namespace FeedConfig {

// Next line of a text device without its line end (LF or CR LF). Only meaningful while
// !device.atEnd().
QString readTextLine(QIODevice &device);

// One configuration line: fields separated by single spaces (two spaces make an empty field);
// field 2 is the key and field 3 the value, each without the text up to and including its
// first "=". A later line with the same key replaces the earlier value. Returns false, and
// leaves the map alone, for a line with fewer than three fields.
bool addConfigLine(QMap<QString, QString> &map, const QString &line);

// The value of one schema line: the text between its first and its second ";=" (or the line
// end), untrimmed. Returns false for a line without ";=".
bool schemaLineValue(const QString &line, QString *value);

} // namespace FeedConfig
