/*
 * Writes report rows as CSV text straight to a device, keeping nothing between lines. Each value
 * becomes text by its type in field(), and writeLine() joins the fields, encodes them and checks
 * the write. Header names pass through the same quoting as text values.
 */
#include "RecallCsvWriter.h"
#include "values/ValueText.h"
#include <QIODevice>
#include <QLocale>

namespace recall::reports {

QString RecallCsvWriter::number(double value)
{
    // Negative zero compares equal to 0, so it is caught here and prints without a sign.
    if (value == 0)
        return QStringLiteral("0"); // also for a negative zero
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString RecallCsvWriter::dateTime(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    // The comparison is exact: half a second past midnight still prints with its time, as
    // 00:00:00.
    if (value.time() == QTime(0, 0))
        return value.toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString RecallCsvWriter::quoted(const QString &text)
{
    static const QString special = QStringLiteral(",\"\r\n");
    bool needs = false;
    for (const QChar c : text)
        if (special.contains(c)) {
            needs = true;
            break;
        }
    if (!needs)
        return text;
    QString out = text;
    // Inner quotes are doubled before the outer pair is added, so a"b becomes "a""b"; the other
    // order would double the enclosing quotes too.
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString RecallCsvWriter::field(const QVariant &value)
{
    // Tested before the type, because a null number would otherwise convert to 0 and print as a
    // real zero.
    if (value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return dateTime(value.toDateTime());
    case QMetaType::QDate:
        return dateTime(valuetext::wallClock(value.toDate()));
    default:
        return valuetext::isNumeric(value) ? number(value.toDouble()) : quoted(value.toString());
    }
}

void RecallCsvWriter::writeLine(const QStringList &fields)
{
    const QByteArray line = (fields.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
    // A short write counts as a failure too, since it would leave a cut line.
    if (m_device->write(line) != line.size())
        throw RecallOutputError(m_device->errorString());
}

void RecallCsvWriter::writeHeader(const QStringList &columns)
{
    QStringList fields;
    fields.reserve(columns.size());
    for (const QString &c : columns)
        fields << quoted(c);
    writeLine(fields);
}

QStringList RecallCsvWriter::fields(const QVariantList &values)
{
    QStringList out;
    out.reserve(values.size());
    for (const QVariant &v : values)
        out << field(v);
    return out;
}

void RecallCsvWriter::writeRow(const QVariantList &values) { writeLine(fields(values)); }

} // namespace recall::reports
