// normalizeRecords: a query result and normalization settings from a schema file.
//
// Input: the settings up to the first line feed, then the query result (both UTF-8).

#include "FuzzSupport.h"

#include "wrapper/DataWrapper.h"

#include <cstddef>
#include <cstdint>

namespace {

// A tuple is "d.ddd" values separated by single blanks, each within 0.000 to 1.000.
bool isWellFormedTuple(const QByteArray &tuple)
{
    if ((tuple.size() + 1) % 6 != 0)
        return false;
    for (int at = 0; at < tuple.size(); at += 6) {
        const QByteArray value = tuple.mid(at, 5);
        if (!(value.at(0) == '0' || value == "1.000") || value.at(1) != '.')
            return false;
        for (int i = 2; i < 5; ++i) {
            if (value.at(i) < '0' || value.at(i) > '9')
                return false;
        }
        if (at + 5 < tuple.size() && tuple.at(at + 5) != ' ')
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int lineEnd = input.indexOf('\n');
    const QString settings = QString::fromUtf8(lineEnd < 0 ? input : input.left(lineEnd));
    const QString queryResult = lineEnd < 0 ? QString() : QString::fromUtf8(input.mid(lineEnd + 1));

    DataWrapper wrapper(QStringLiteral("http://127.0.0.1/feed.xml"));
    wrapper.normalizeRecords(queryResult, settings);
    for (const QByteArray &tuple : wrapper.queuedTuples())
        FUZZ_CHECK(isWellFormedTuple(tuple));
    return 0;
}
