/*
 * Keeps a dataset's fields as an ordered list and finds them by a linear scan over the names.
 * fieldByName builds on findField and turns its null into an exception.
 */
#include "ui/DataSetFields.h"

namespace recall::ui {

namespace {

// Field X of dataset D gives "D: Campo 'X' não encontrado"; without a dataset name the prefix is
// dropped.
std::string notFoundMessage(const QString &dataSet, const QString &fieldName)
{
    const QString text = QStringLiteral("Campo '%1' não encontrado").arg(fieldName);
    return (dataSet.isEmpty() ? text : dataSet + QStringLiteral(": ") + text).toStdString();
}

} // namespace

FieldNotFound::FieldNotFound(const QString &dataSet, const QString &fieldName)
    : std::runtime_error(notFoundMessage(dataSet, fieldName)), field(fieldName)
{
}

DataSetFields::DataSetFields(const QStringList &fieldNames, const QString &name) : m_name(name)
{
    m_fields.reserve(fieldNames.size());
    for (const QString &n : fieldNames)
        m_fields.push_back(DataSetField{n});
}

DataSetField *DataSetFields::findField(const QString &fieldName)
{
    // If two names differ only in case, the first in dataset order is found.
    for (DataSetField &f : m_fields)
        if (f.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

DataSetField &DataSetFields::fieldByName(const QString &fieldName)
{
    if (DataSetField *f = findField(fieldName))
        return *f;
    throw FieldNotFound(m_name, fieldName);
}

} // namespace recall::ui
