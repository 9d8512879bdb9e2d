#pragma once

#include <QByteArray>
#include <QStringList>

// The query-plan library index, "demo.qe_config" in the query engine's directory. Bytes:
//
//   leading bytes               whatever stood before the key; kept unchanged, normally none
//   "NumberOfQueriesInLibrary"
//   "="
//   count                       decimal ASCII, "-" in front if negative, no leading zeros
//   { "\r\n" name }             one per plan, in library order, trimmed, Latin-1
//
// with no line end after the last name; an empty library is "NumberOfQueriesInLibrary=0".
// When reading, the names are everything after the first "\r\n" that follows the key (a NUL
// byte ends them early), split at every "\r\n" with empty pieces kept: a trailing "\r\n" gives
// an empty last name.
struct LibraryIndex
{
    QByteArray countPrefix; // every byte before the count: leading bytes, key and "="
    int countValuePos = 0;  // position of the count, just after the "="
    int countLineEnd = -1;  // position of the "\r\n" that ends the count line, -1 if none
    int planCount = 0;      // the count as read; 0 when its bytes do not form a number
    QStringList planNames;
    bool hasKey = false;    // false: the key (or its "=") was missing and got added after the bytes read
};

constexpr char libraryCountKey[] = "NumberOfQueriesInLibrary";

// Reads an index. Without the key, the whole input counts as leading bytes of an empty library;
// with the key but no "=" after it, the leading bytes are those before the key.
LibraryIndex parseLibraryIndex(const QByteArray &bytes);

// The index of an empty library with no leading bytes.
LibraryIndex emptyLibraryIndex();

// The bytes of an index: countPrefix, planCount, then "\r\n" and each trimmed name.
QByteArray composeLibraryIndex(const QByteArray &countPrefix, int planCount,
                               const QStringList &planNames);
