#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <stdexcept>

class QIODevice;

namespace recall::reports {

// The device refused the bytes.
class RecallOutputError : public std::runtime_error {
public:
    explicit RecallOutputError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The report as CSV, one line per row as the rows arrive (memory does not grow
// with the rows): UTF-8, lines ending in CR LF, fields separated by commas
// and quoted only where RFC 4180 needs it (a comma, a double quote, CR or LF).
// Dates read 'YYYY-MM-DD', or 'YYYY-MM-DD HH:MM:SS' when the time is not
// midnight; numbers are plain decimals with '.', the shortest text that reads
// back as the same double, integers without '.0'; a missing value is an
// empty field.
class RecallCsvWriter {
public:
    explicit RecallCsvWriter(QIODevice *device) : m_device(device) { }

    // Both throw RecallOutputError when the device refuses the bytes.
    void writeHeader(const QStringList &columns);
    void writeRow(const QVariantList &values);

    static QString field(const QVariant &value);
    // One row's fields, unquoted.
    static QStringList fields(const QVariantList &values);
    static QString number(double value);
    static QString dateTime(const QDateTime &value);
    static QString quoted(const QString &text);

private:
    void writeLine(const QStringList &fields);

    QIODevice *m_device;
};

} // namespace recall::reports
