#pragma once
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <memory>
#include <utility>

namespace recall::session {

// Bound values by placeholder name (":name"); names a statement does not use
// are left out.
using Bindings = QList<std::pair<QString, QVariant>>;

// A forward-only reader of one statement's rows with typed access, for
// reports that read every row of a range and sum them in the program. The
// embedded database hands its values straight from the engine: building a
// QVariant per value cost twice what the engine spent on the rows.
class RowCursor {
public:
    virtual ~RowCursor() = default;
    // Advances to the next row; false at the end. Throws SessionError.
    virtual bool next() = 0;
    virtual bool isNull(int column) const = 0;
    // 0 for a missing value.
    virtual qint64 integer(int column) const = 0;
    virtual double real(int column) const = 0;
    // Invalid for a missing value (see Backend::toDateTime).
    virtual QDateTime dateTime(int column) const = 0;
    // The value as the driver hands it out.
    virtual QVariant value(int column) const = 0;
};

// The cursor over Qt's driver, for any backend.
std::unique_ptr<RowCursor> openQueryCursor(const QSqlDatabase &db, const QString &text, const Bindings &bindings);

} // namespace recall::session
