// The launcher's reader of the query-plan library index "demo.qe_config", and the writer
// over what it read: the bytes written must read back as the same library.

#include "FuzzSupport.h"

#include "LibraryIndex.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const LibraryIndex index = parseLibraryIndex(bytes);
    FUZZ_CHECK(index.countValuePos >= 0 && index.countValuePos <= index.countPrefix.size() + bytes.size());
    FUZZ_CHECK(index.countLineEnd >= -1);

    QStringList names;
    for (const QString &name : index.planNames)
        names.append(name.trimmed());
    const QByteArray written = composeLibraryIndex(index.countPrefix, index.planCount, names);
    const LibraryIndex reread = parseLibraryIndex(written);
    FUZZ_CHECK(reread.hasKey);
    FUZZ_CHECK(reread.planCount == index.planCount);
    return 0;
}
