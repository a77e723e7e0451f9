/*
 * Gives report code one row-and-field view of tabular data, whether held in memory or by a Qt item
 * model. The base class builds lookup by name on the virtual count, name and value methods.
 * MemoryTable keeps its cells in one flat row-by-row vector, and copyToTable turns any pipeline
 * into such a table.
 */
#include "reportengine/DataPipeline.h"

namespace rpt {

DataPipeline::~DataPipeline() = default;

// Linear search ignoring case; with duplicate names the first field wins, and -1 means no match.
int DataPipeline::fieldIndex(const QString &name) const
{
    const int n = fieldCount();
    for (int i = 0; i < n; ++i) {
        if (fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Searches the names on every call, so loops over many rows do better to resolve fieldIndex once.
QVariant DataPipeline::value(int row, const QString &field) const
{
    const int f = fieldIndex(field);
    return f < 0 ? QVariant() : value(row, f);
}

QStringList DataPipeline::fieldNames() const
{
    QStringList out;
    for (int i = 0; i < fieldCount(); ++i)
        out << fieldName(i);
    return out;
}

MemoryTable::MemoryTable(const QStringList &fields) : m_fields(fields) { }

void MemoryTable::setFields(const QStringList &fields)
{
    m_fields = fields;
    // Cell positions depend on the field count, so old rows can't survive a change of fields.
    clear();
}

void MemoryTable::reserve(int rows) { m_cells.reserve(size_t(rows) * size_t(m_fields.size())); }

void MemoryTable::appendRow(std::vector<QVariant> row)
{
    // Pads a short row with invalid values and cuts a long one, keeping the cell count at rows
    // times fields.
    row.resize(size_t(m_fields.size()));
    for (QVariant &v : row)
        m_cells.push_back(std::move(v));
    ++m_rows;
}

void MemoryTable::clear()
{
    m_cells.clear();
    m_rows = 0;
}

QVariant MemoryTable::value(int row, int field) const
{
    if (row < 0 || row >= m_rows || field < 0 || field >= m_fields.size())
        return QVariant();
    return at(row, field);
}

void MemoryTable::setValue(int row, int field, const QVariant &v)
{
    if (row < 0 || row >= m_rows || field < 0 || field >= m_fields.size())
        return;
    // With 4 fields, row 2, field 1 is cell 2 * 4 + 1 = 9.
    m_cells[size_t(row) * size_t(m_fields.size()) + size_t(field)] = v;
}

ModelPipeline::ModelPipeline(QAbstractItemModel *model) : m_model(model)
{
    if (!model)
        return;
    // Models that load lazily count only the rows fetched so far, so everything is fetched before
    // rowCount is used.
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    for (int c = 0; c < model->columnCount(); ++c)
        m_fields << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
}

int ModelPipeline::rowCount() const { return m_model ? m_model->rowCount() : 0; }

int ModelPipeline::fieldCount() const { return int(m_fields.size()); }

QString ModelPipeline::fieldName(int field) const { return m_fields.value(field); }

QVariant ModelPipeline::value(int row, int field) const
{
    if (!m_model)
        return QVariant();
    // The edit role asks for the underlying value rather than the text formatted for display.
    return m_model->data(m_model->index(row, field), Qt::EditRole);
}

MemoryTable copyToTable(const DataPipeline &source)
{
    MemoryTable t(source.fieldNames());
    const int rows = source.rowCount();
    const int cols = source.fieldCount();
    t.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        std::vector<QVariant> row;
        row.reserve(size_t(cols));
        for (int c = 0; c < cols; ++c)
            row.push_back(source.value(r, c));
        t.appendRow(std::move(row));
    }
    return t;
}

} // namespace rpt
