/*
 * A fixed table ties each output kind to its option, help text, needs and writer factory. The
 * argument parser walks the whole table to recognise options, while the run looks up single rows
 * by kind.
 */
#include "OutputKinds.h"
#include "OutputWriters.h"

namespace recall::tools {

namespace {

// Adding an output is one row here and its writer in OutputWriters.
constexpr OutputKindInfo kKinds[] = {
    {OutputKind::Csv, "csv", "grava as linhas do relatório em CSV", false, false, makeCsvWriter},
    {OutputKind::Pdf, "pdf", "grava o relatório paginado em PDF (A4 paisagem)", true, true, makePdfWriter},
    {OutputKind::Archive, "archive", "grava o relatório paginado em arquivo de relatório (.raf)", true, true,
     makeArchiveWriter},
    {OutputKind::Xlsx, "xlsx", "grava o relatório em planilha (XLSX): como impresso, as linhas e os parâmetros", true,
     true, makeXlsxWriter},
};

} // namespace

std::span<const OutputKindInfo> outputKinds() { return kKinds; }

const OutputKindInfo &outputKind(OutputKind kind)
{
    for (const OutputKindInfo &k : kKinds)
        if (k.kind == kind)
            return k;
    // Reached only if an enumerator has no row in kKinds, which the macro tells the compiler
    // cannot happen.
    Q_UNREACHABLE();
}

QString outputOption(OutputKind kind) { return QStringLiteral("--") + QLatin1String(outputKind(kind).option); }

} // namespace recall::tools
