#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <stdexcept>

namespace recall::reports {

// One output of a report run (CSV, PDF, archive ...), fed row by row as the
// query delivers them. A run calls begin(), addRow() per row, then finish()
// when every row went well, or discard() when anything failed: a sink leaves
// nothing half-written behind. The methods throw RecallOutputError.
class RecallRowSink {
public:
    virtual ~RecallRowSink() = default;
    virtual void begin(const QStringList &columns) = 0;
    // Values as RecallQuery::value() hands them out, one per column.
    virtual void addRow(const QVariantList &values) = 0;
    virtual void finish() = 0;
    virtual void discard() = 0;
};

class RecallOutputError : public std::runtime_error {
public:
    explicit RecallOutputError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace recall::reports
