/*
 * Collects the report's rows in memory and lays them out into the requested files at the end of a
 * run. begin() checks the destinations and names the fields, addRow() stores rows, and then
 * finish() prints them or discard() drops them. Layout waits for finish(), so a run that is
 * discarded leaves no file behind.
 */
#include "RecallLayoutSink.h"
#include "RecallLayout.h"
#include <QDir>
#include <QFileInfo>

namespace recall::reports {

void RecallLayoutSink::begin(const QStringList &columns)
{
    // Refuse an unwritable destination before any database work.
    for (const auto &[kind, path] : m_outputs) {
        // A bare file name resolves against the current directory, so that is the folder tested.
        const QFileInfo dir(QFileInfo(path).absolutePath());
        if (!dir.isDir() || !dir.isWritable())
            throw RecallOutputError(QStringLiteral("%1: a pasta %2 não existe ou não aceita gravação")
                                        .arg(kind == Kind::Pdf ? QStringLiteral("--pdf")
                                                               : QStringLiteral("--archive"),
                                             QDir::toNativeSeparators(dir.filePath())));
        if (QFileInfo(path).isDir())
            throw RecallOutputError(QStringLiteral("%1 é uma pasta").arg(QDir::toNativeSeparators(path)));
    }
    // Rows left from an earlier run are dropped before the fields are set for this one.
    m_rows.clear();
    m_rows.setFields(columns);
}

void RecallLayoutSink::addRow(const QVariantList &values)
{
    m_rows.appendRow(std::vector<QVariant>(values.cbegin(), values.cend()));
}

void RecallLayoutSink::finish()
{
    // One report object for every output: the logo is read once.
    RecallReport report;
    // The report gets a pointer to m_rows, so the rows must stay in place until the last output is
    // printed; they are cleared only after the loop.
    report.setPipeline(&m_rows);
    report.setEmpresa(m_texts.empresa);
    report.setLote(m_texts.lote);
    report.setSequencia(m_texts.sequencia);
    report.setLotFooterVisible(m_lotFooterVisible);
    if (m_logo)
        report.setLogoProvider(m_logo);
    if (m_status)
        report.report().onStatus = m_status;
    for (const auto &[kind, path] : m_outputs) {
        const bool ok = kind == Kind::Pdf ? report.printToPdf(path) : report.printToArchive(path);
        // The first failing output throws, so the outputs after it are not tried.
        if (!ok)
            throw RecallOutputError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                                                  report.errorString()));
    }
    m_rows.clear();
}

void RecallLayoutSink::discard()
{
    // Nothing was written yet: the files are made only in finish().
    m_rows.clear();
}

} // namespace recall::reports
