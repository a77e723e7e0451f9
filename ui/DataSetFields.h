// The fields of a dataset a window edits, with the per-field update flags
// that decide how generated updates write a row back: which fields are
// written, which find the row, which form its key.
#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace recall::ui {

enum TProviderFlag : unsigned {
    pfInUpdate = 0x1, // written by generated updates
    pfInWhere = 0x2, // used to find the row to update
    pfInKey = 0x4, // part of the row's key
    pfHidden = 0x8,
};
Q_DECLARE_FLAGS(TProviderFlags, TProviderFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TProviderFlags)

struct DataSetField {
    QString name;
    TProviderFlags providerFlags = TProviderFlags(pfInUpdate) | pfInWhere;
    bool required = false;
};

// Raised when a field is asked for by a name the dataset lacks.
class FieldNotFound : public std::runtime_error {
public:
    FieldNotFound(const QString &dataSet, const QString &field);
    QString field;
};

class DataSetFields {
public:
    // Fields in dataset order, with the default flags.
    explicit DataSetFields(const QStringList &fieldNames, const QString &name = QString());

    const QString &name() const { return m_name; }
    const std::vector<DataSetField> &fields() const { return m_fields; }
    std::vector<DataSetField> &fields() { return m_fields; }
    // Case-insensitive, as field names are looked up everywhere; null when missing.
    DataSetField *findField(const QString &name);
    // As findField, but a missing name raises FieldNotFound.
    DataSetField &fieldByName(const QString &name);

private:
    QString m_name;
    std::vector<DataSetField> m_fields;
};

} // namespace recall::ui
