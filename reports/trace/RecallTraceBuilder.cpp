#include "RecallTraceBuilder.h"
#include "TraceColumns.h"

namespace recall::trace {

RecallTrace buildRecallTrace(const QSqlDatabase &, const session::Backend &, const reports::RecallParameters &parameters,
                             const reports::RecallHeaderTexts &header, const std::vector<qint64> &lots,
                             std::stop_token, const TraceProgress &progress)
{
    RecallTrace t;
    t.parameters = parameters;
    t.parameters.numeroLote = lots.size() == 1 ? double(lots.front()) : 0;
    t.lots = lots;
    t.header = header;
    for (TraceSectionId id : {TraceSectionId::Origem, TraceSectionId::Animais, TraceSectionId::Quartos,
                              TraceSectionId::ItensPedido, TraceSectionId::Etiquetas, TraceSectionId::Conferencia,
                              TraceSectionId::Inconsistencias})
        t.sections.push_back(emptySection(id));
    if (progress)
        progress(int(lots.size()), int(lots.size()));
    return t;
}

} // namespace recall::trace
