#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// The plan language of the templates: key=value lines, LF or CR LF, "#" starts a comment
// line, blank lines are skipped, keys are lower-case; unknown keys are kept and ignored.
QMap<QString, QString> parseKeyValueText(const QByteArray &text);

// The plan names of a library index "NumberOfQueriesInLibrary=<n>" CR LF name CR LF name ...
// Names are trimmed; empty names are skipped. *declaredCount gets n (0 when unreadable).
QStringList parseLibraryIndex(const QByteArray &text, int *declaredCount = nullptr);

// What the source engine is asked for to serve one plan.
struct PlannedSourceRequest
{
    enum class Kind { File, Url };
    Kind kind = Kind::File;
    QString target; // file name for File, feed address for Url
};

// A plan's "source" value as a request: a name listed in feedAddresses (e.g. "RealTraffic")
// or a text starting with http:// or https:// is a web feed, anything else a data file of
// the source engine (e.g. "data/ORCL.txt", relative to the engine's working directory).
PlannedSourceRequest sourceRequestFor(const QString &source, const QMap<QString, QString> &feedAddresses);

struct QueryPlan
{
    int queryPlanId = 0;
    QString name;   // file name in queryplan/
    QString source; // the plan's "source" value
    QMap<QString, QString> values;
};

// Reads the library index and every plan it lists from a query engine directory
// (demo.qe_config, queryplan/<name>). Plans that cannot be read or have no source are
// reported in *problems and left out; plan identifiers count from 1 in library order.
QVector<QueryPlan> loadQueryPlans(const QString &directory, QStringList *problems);

// The stand-in's feed list (feeds.config): "<source name>=<feed address>" lines, "#" starts
// a comment; names are kept exactly as written (case included).
QMap<QString, QString> parseFeedAddresses(const QByteArray &text);
