/*
 * Lays out the trace's tables before any record is read. emptySection() joins a section's id,
 * title and columns and leaves the rows to the builder, which fills cells by position, so the
 * order of the columns here is a contract with the code that appends rows. checkedFigures() is
 * shared by both sides of the check: it yields the headings here and the compared cells in
 * traceLot(), which keeps the two in step.
 */
#include "TraceColumns.h"

namespace recall::trace {

namespace {
using V = TraceValueKind;

TraceColumn text(const char *heading) { return {QString::fromUtf8(heading), V::Text, false}; }
TraceColumn id(const char *heading) { return {QString::fromUtf8(heading), V::Integer, false}; }
// Totalled unless told otherwise, as weight() is; an identifier is a whole number too, but id()
// leaves it out of the totals.
TraceColumn number(const char *heading, bool totalled = true) { return {QString::fromUtf8(heading), V::Number, totalled}; }
TraceColumn weight(const char *heading, bool totalled = true)
{
    return {QString::fromUtf8(heading), V::Number, totalled, true};
}
TraceColumn prose(const char *heading)
{
    TraceColumn c = text(heading);
    c.prose = true;
    return c;
}
TraceColumn day(const char *heading) { return {QString::fromUtf8(heading), V::Date, false}; }
TraceColumn moment(const char *heading) { return {QString::fromUtf8(heading), V::DateTime, false}; }

// The parameter keeps its underscore because a plain "id" would hide the helper id() that the
// cases call.
std::vector<TraceColumn> columnsOf(TraceSectionId id_)
{
    switch (id_) {
    case TraceSectionId::Origem:
        // Line and product by the plant's name, the code in the next column.
        return {id("Empresa"), text("Linha de produção"), id("Cód. linha"), id("Ordem de compra"), text("Pecuarista"),
                text("Propriedade rural"), id("Lote"), id("ID do lote"), text("Dias de abate"), text("Espécie"),
                number("Cabeças")};
    case TraceSectionId::Animais:
        return {id("ID do lote"), id("Lote"), day("Data de abate"), id("Sequência"), id("Registro de abate"),
                text("Espécie"), id("Empresa"), id("Pesagem da carcaça"), weight("Peso banda 1"),
                weight("Peso banda 2"), text("Motivo de desclassificação"), prose("Banda 1 na data base"),
                prose("Banda 2 na data base")};
    case TraceSectionId::Quartos:
        return {id("ID do lote"), id("Registro de abate"), id("Banda"), id("Quarteio"), moment("Data do quarteio"),
                moment("Estorno"), text("Produto"), id("Cód. produto"), text("Classificação"), id("Lote de entrada"), weight("Peso"),
                number("Quantidade"), text("Situação na data base"), id("Item de pedido"), weight("Peso desossado"),
                text("Pesagens de desossa"), text("Conta no relatório como")};
    case TraceSectionId::ItensPedido:
        return {id("Item de pedido"), weight("Peso do item"), text("Lotes de entrada"), weight("Peso dos lotes"),
                number("Quantidade"), text("Expedido"), text("Lotes de abate")};
    case TraceSectionId::Etiquetas:
        return {day("Data de abate"), id("Lote"), id("ID do lote"), text("Espécie"),
                id("Empresa"), id("Pesagem da carcaça"), id("Registro de abate"), id("Sequência"), weight("Peso"),
                number("Quantidade"), number("Cabeças")};
    case TraceSectionId::Conferencia: {
        // These six cells open a check row in traceLot(); two per figure, the balances and the
        // verdict follow, so 14 figures make 6 + 28 + 2 = 36 columns.
        std::vector<TraceColumn> c{id("ID do lote"), id("Empresa"), moment("Data de abate"), id("Lote"), id("Sequência"), text("Espécie")};
        for (const CheckedFigure &figure : checkedFigures()) {
            // The label's ending picks the helper: "Carcaças kg" becomes two weight columns,
            // "Carcaças" two plain number columns.
            const bool kg = QByteArray(figure.label).endsWith(" kg");
            for (const char *side : {" (relatório)", " (registros)"})
                c.push_back((kg ? weight : number)((QByteArray(figure.label) + side).constData(), false));
        }
        c.push_back(prose("Balanços"));
        c.push_back(text("Confere"));
        return c;
    }
    case TraceSectionId::Inconsistencias:
        return {text("Inconsistência"), text("Registro"), id("Identificador"), id("ID do lote"), prose("Detalhe")};
    }
    return {};
}
} // namespace

std::span<const CheckedFigure> checkedFigures()
{
    using C = reports::RecallColumn;
    // Static storage keeps the returned span valid after the call. An entry added here widens the
    // check by two columns and also has to agree before a row reads "Sim".
    static constexpr CheckedFigure figures[] = {
        {"Cab", C::QtdeCabecas},
        {"Carcaças", C::QtdeAbate},
        {"Carcaças kg", C::PesoAbate},
        {"Saldo Carcaças", C::QuantidadeNaoQuarteado},
        {"Saldo Carcaças kg", C::PesoNaoQuarteado},
        {"Produzidos", C::QtdeAbateQuarteado},
        {"Produzidos kg", C::PesoAbateQuarteado},
        {"Desossados", C::QtdeDesossa},
        {"Desossados kg", C::PesoDesossa},
        {"Expedidos", C::QtdeExpedido},
        {"Expedidos kg", C::PesoExpedido},
        {"Saldo", C::SaldoQtdeQuartos},
        {"Saldo kg", C::SaldoPesoQuartos},
        {"Quebra kg", C::PesoQuebra},
    };
    return figures;
}

// buildRecallTrace() appends these in enum order, which traceLot() relies on when it indexes the
// sections by their id.
TraceSection emptySection(TraceSectionId id_)
{
    TraceSection s;
    s.id = id_;
    s.title = sectionTitle(id_);
    s.columns = columnsOf(id_);
    return s;
}

} // namespace recall::trace
