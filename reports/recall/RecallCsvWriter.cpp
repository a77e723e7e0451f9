#include "RecallCsvWriter.h"
#include <QDir>
#include <QLocale>

namespace recall::reports {

QString RecallCsvWriter::number(double value)
{
    if (value == 0)
        return QStringLiteral("0"); // also for a negative zero
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString RecallCsvWriter::dateTime(const QDateTime &value)
{
    if (!value.isValid())
        return {};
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
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString RecallCsvWriter::field(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return dateTime(value.toDateTime());
    case QMetaType::QDate:
        return dateTime(value.toDate().startOfDay());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return number(value.toDouble());
    default:
        return quoted(value.toString());
    }
}

void RecallCsvWriter::writeLine(const QStringList &fields)
{
    const QByteArray line = (fields.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
    if (m_device->write(line) != line.size())
        throw RecallOutputError(QStringLiteral("Falha ao gravar o CSV: %1").arg(m_device->errorString()));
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

void RecallCsvWriter::writeRow(const QVariantList &values)
{
    writeLine(fields(values));
}

RecallCsvFile::RecallCsvFile(const QString &path) : m_file(path), m_writer(&m_file) {}

void RecallCsvFile::begin(const QStringList &columns)
{
    if (!m_file.open(QIODevice::WriteOnly))
        throw RecallOutputError(QStringLiteral("Não foi possível criar o CSV %1: %2")
                                    .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
    m_writer.writeHeader(columns);
}

void RecallCsvFile::addRow(const QVariantList &values)
{
    m_writer.writeRow(values);
}

void RecallCsvFile::finish()
{
    if (!m_file.commit())
        throw RecallOutputError(QStringLiteral("Não foi possível gravar o CSV %1: %2")
                                    .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
}

void RecallCsvFile::discard()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
}

} // namespace recall::reports
