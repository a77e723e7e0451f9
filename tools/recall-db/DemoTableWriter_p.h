#pragma once
// Writing the demonstration plant: buffered multi-row inserts, typed nulls
// and the moments the rows carry.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <optional>

namespace recall::tools::demo {

[[noreturn]] void fail(const QString &message);

// Buffers the rows of one table and writes them with multi-row INSERT
// statements: a year of slaughter is millions of rows.
class TableWriter {
public:
    TableWriter(const QSqlDatabase &db, QString table, std::initializer_list<const char *> columns,
                int rowsPerStatement = 0);

    void add(std::initializer_list<QVariant> values);
    void flush();
    qint64 written() const { return m_written; }

private:
    QSqlQuery prepare(int rows) const;

    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerStatement = 1;
    int m_pendingRows = 0;
    QVariantList m_pending;
    std::optional<QSqlQuery> m_full;
    qint64 m_written = 0;
};

extern const QVariant nullInt;
extern const QVariant nullReal;
extern const QVariant nullText;

QVariant idOrNull(qint64 id);
QVariant textOrNull(const char *text);
QVariant realOrNull(double v);

// Moments as seconds counted from the start of Julian day 0: free of time
// zones and daylight saving, and formatted the way both backends read dates.
using Stamp = qint64;
constexpr Stamp kDay = 86400;
constexpr Stamp kHour = 3600;
constexpr Stamp kMinute = 60;

Stamp dayStart(const QDate &d);
QString stampText(Stamp s);

} // namespace recall::tools::demo
