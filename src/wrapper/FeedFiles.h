#pragma once

#include <QString>

class QByteArray;

// The steps that bring a web feed onto the local disk and turn it into query text: download
// into "./data/", unpacking with the archiver, and running the feed's XQuery. DataWrapper
// strings them together; each step stands alone here so that it can be tested and measured.
namespace FeedFiles {

// The feed file name: the text of the address after its last "/" (the whole address without
// one), query part included, not decoded.
QString feedFileName(const QString &address);

// The name of the file to open after unpacking 'feedName': without its last "." and what
// follows, or the name itself when it has no ".".
QString unpackedFileName(const QString &feedName);

// True when the feed file is XML as it stands (its extension is exactly "xml"); anything
// else is an archive.
bool isPlainXml(const QString &feedName);

// True when 'name' may be written as a file of "./data/": not empty, not "." or "..", and
// neither the source configuration file nor the schema folder. The feed file name comes
// from the address of a source request, so it must not reach the engine's own files.
bool isAllowedFeedFileName(const QString &name);

// Downloads the address into "./data/<feed file name>". The body goes to a temporary file
// that replaces the feed file only when the download succeeded, so a failure never destroys
// the last good feed. Logs and returns false on failure, and without a request when the
// feed file name is not allowed.
bool downloadFeedFile(const QString &address, int stallTimeoutMs);

// Extracts "./data/<feedName>" with the archiver into a private folder inside "./data/",
// moves only the expected file (unpackedFileName) from there into "./data/" in one rename,
// discards everything else the archive held, and deletes the archive. Returns false (and
// keeps the archive) when the private folder cannot be made, the archiver cannot be
// started, takes longer than waitMs or reports an error, or the expected file's name is
// not allowed.
bool unpackFeedFile(const QString &feedName, int waitMs);

// Runs the query over the document with the document bound to the external variable "myDoc".
// Returns false (and logs) when the query does not compile; otherwise *result holds the
// serialised result, possibly empty or partial when the evaluation failed.
bool runFeedQuery(const QString &queryText, const QByteArray &document, QString *result);

} // namespace FeedFiles
