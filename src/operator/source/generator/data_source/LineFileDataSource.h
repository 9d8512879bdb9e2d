#pragma once

#include "operator/source/generator/data_source/DataSource.h"

#include <QString>

class QFile;
#include <QVector>

// The lines of a text file, served in an endless cycle. The file is read once, at
// construction, into one buffer; every line feed in it becomes a space and nothing else is
// changed (a carriage return before a line feed stays, a last line without a line feed stays
// as read, an empty line becomes a single space). next() hands out a QByteArray over the
// stored bytes, without copying them: it stays valid until close() or destruction.
class LineFileDataSource : public DataSource
{
public:
    explicit LineFileDataSource(const QString &fileName);
    ~LineFileDataSource() override;

    // False when the file could not be opened or read, or holds no bytes; such a source has
    // no lines and must not be used.
    bool isLoaded() const { return !lineEnds.isEmpty(); }
    int lineCount() const { return lineEnds.size(); }

    QByteArray next() override;
    // Drops the lines.
    void close() override;

private:
    bool load(QFile &file);
    void markLines(int from, int to);

    QByteArray content;
    // lineEnds[i] is the offset just past line i in content; line i starts at lineEnds[i - 1].
    QVector<int> lineEnds;
    int lineIndex = -1;
};
