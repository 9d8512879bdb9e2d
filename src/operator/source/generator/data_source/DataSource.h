#pragma once

#include <QByteArray>

// Supplier of records for a generator.
class DataSource
{
public:
    DataSource() = default;
    virtual ~DataSource();

    DataSource(const DataSource &) = delete;
    DataSource &operator=(const DataSource &) = delete;

    // The next record.
    virtual QByteArray next() = 0;
    // Releases what the source holds. Does nothing at this level.
    virtual void close();
};
