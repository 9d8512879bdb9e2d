#pragma once

#include "operator/source/TupleSource.h"
#include "operator/source/generator/data_source/DataSource.h"

#include <memory>

// A tuple source that draws its records from a data source, which it owns.
class Generator : public TupleSource
{
public:
    explicit Generator(std::unique_ptr<DataSource> dataSource);
    ~Generator() override;

    // The next record of the data source.
    QByteArray nextTuple() { return dataSource->next(); }
    // Closes the data source.
    void closeInput() override;

protected:
    std::unique_ptr<DataSource> dataSource;
};
