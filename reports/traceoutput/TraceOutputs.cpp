#include "TraceOutputs.h"
#include <files/StagedFile.h>

namespace recall::trace {

void writeTrace(const RecallTrace &, TraceOutputKind, const QString &)
{
    throw files::OutputError(QStringLiteral("Saída do rastreamento ainda não disponível"), false);
}

void paintTrace(const RecallTrace &, QPagedPaintDevice &) {}

} // namespace recall::trace
