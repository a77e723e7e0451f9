// The rows a report runs over. Field names are matched without regard to
// case, as the database reports them in upper case and layouts may not.
#pragma once

#include <QAbstractItemModel>
#include <QPointer>
#include <QStringList>
#include <QHash>
#include <QVariant>
#include <vector>

namespace rpt {

class DataPipeline {
public:
    virtual ~DataPipeline();
    virtual int rowCount() const = 0;
    virtual int fieldCount() const = 0;
    virtual QString fieldName(int field) const = 0;
    // A missing value is a null QVariant.
    virtual QVariant value(int row, int field) const = 0;

    // -1 when no field has that name.
    int fieldIndex(const QString &name) const;
    QVariant value(int row, const QString &field) const;
    QStringList fieldNames() const;
};

// Rows held in memory, row by row: what a query's result is copied into.
class MemoryTable : public DataPipeline {
public:
    MemoryTable() = default;
    explicit MemoryTable(const QStringList &fields);

    void setFields(const QStringList &fields);
    void reserve(int rows);
    // The row must have one value per field; shorter rows are padded with
    // missing values, longer ones cut.
    void appendRow(std::vector<QVariant> row);
    void clear();

    int rowCount() const override { return m_rows; }
    int fieldCount() const override { return int(m_fields.size()); }
    QString fieldName(int field) const override { return m_fields.value(field); }
    QVariant value(int row, int field) const override;
    using DataPipeline::value;
    const QVariant &at(int row, int field) const
    {
        return m_cells[size_t(row) * size_t(m_fields.size()) + size_t(field)];
    }
    void setValue(int row, int field, const QVariant &v);

private:
    QStringList m_fields;
    std::vector<QVariant> m_cells;
    int m_rows = 0;
};

// Rows held packed: each row is one run of bytes (numbers as short whole or
// scaled whole numbers where that gives the same double back, texts seen
// before by number), decoded when read. A long report's rows take a small
// part of what QVariant cells take, and every value reads back identical
// (type included). Rows are appended from one thread; once the appending
// is done, any number of threads may read.
class PackedTable : public DataPipeline {
public:
    PackedTable();
    explicit PackedTable(const QStringList &fields);
    PackedTable(const PackedTable &) = delete;
    PackedTable &operator=(const PackedTable &) = delete;
    // Many rows are handed back to the system when they go.
    ~PackedTable() override;

    void setFields(const QStringList &fields);
    // Shorter rows are padded with missing values, longer ones cut.
    void appendRow(const QVariantList &row);
    void appendRow(const std::vector<QVariant> &row);
    void clear();

    int rowCount() const override { return int(m_rowAt.size()); }
    int fieldCount() const override { return int(m_fields.size()); }
    QString fieldName(int field) const override { return m_fields.value(field); }
    QVariant value(int row, int field) const override;
    using DataPipeline::value;

    // Bytes held by the rows (what the table costs, for the benchmarks).
    qint64 bytesHeld() const;

private:
    template <class Row>
    void append(const Row &row);
    void encode(const QVariant &v, QByteArray &out);
    const std::vector<QVariant> &decoded(int row) const;

    QStringList m_fields;
    quint64 m_id = 0; // tells this table's rows apart in the readers' caches
    // Rows never straddle blocks; a row is (block, offset).
    std::vector<QByteArray> m_blocks;
    std::vector<std::pair<quint32, quint32>> m_rowAt;
    std::vector<QString> m_texts; // repeated texts, by number
    QHash<QString, quint32> m_textIds;
    QByteArray m_scratch;
};

// Reads an item model (for instance a QSqlQueryModel) column by column; the
// horizontal header gives the field names. Everything the model can fetch is
// fetched first, so the row count is final.
class ModelPipeline : public DataPipeline {
public:
    explicit ModelPipeline(QAbstractItemModel *model);

    int rowCount() const override;
    int fieldCount() const override;
    QString fieldName(int field) const override;
    QVariant value(int row, int field) const override;
    using DataPipeline::value;

private:
    QPointer<QAbstractItemModel> m_model;
    QStringList m_fields;
};

// Copies any pipeline into a memory table (to keep rows after the source is gone).
MemoryTable copyToTable(const DataPipeline &source);

} // namespace rpt
