/*
 * Defines the recall report's result columns and the sums behind them as two enums joined by one
 * constexpr table. A RecallColumn value is the index of its table row, and that row names the
 * RecallMeasure shown there, or None. measureColumn() searches the table in the other direction,
 * from a sum to its column. A static_assert checks at compile time that the measures and the table
 * stay in step, so an edit to the measures has to be made in both enums and the table together.
 */
#pragma once
#include <array>
#include <cstddef>

namespace recall::reports {

enum class RecallColumnKind { Date, Number, Text };

// The fourteen sums every kind of record adds to, in the order the
// statement's branches yield them and the columns hold them.
enum class RecallMeasure {
    PesoAbate,
    QtdeAbate,
    QtdeCabecas,
    PesoProducao,
    QtdeProducao,
    // The count comes before the weight here, the reverse of the PesoDesossa and QtdeDesossa pair.
    // Swapping the two in this enum alone fails the static_assert below.
    QtdeExpedido,
    PesoExpedido,
    PesoDesossa,
    QtdeDesossa,
    PesoQuebra,
    PesoAbateQuarteado,
    QtdeAbateQuarteado,
    QuantidadeNaoQuarteado,
    PesoNaoQuarteado,
    // Must stay last: its value, 14, is also the number of real measures.
    None
};
constexpr int kRecallMeasureCount = int(RecallMeasure::None);

// The report's 35 columns, in the order the statement returns them.
enum class RecallColumn {
    DataAbate,
    IdEspecieGado,
    DescricaoEspecie,
    PesoAbate,
    QtdeAbate,
    QtdeCabecas,
    PesoProducao,
    QtdeProducao,
    QtdeExpedido,
    PesoExpedido,
    PesoDesossa,
    QtdeDesossa,
    PesoQuebra,
    SaldoQtdeQuartos,
    SaldoPesoQuartos,
    PDataBase,
    PDataInicial,
    PDataFinal,
    Usuario,
    PesoAbateQuarteado,
    QtdeAbateQuarteado,
    DescPesoAbateQuarteado,
    Sif,
    CodigoEmpresa,
    QuantidadeNaoQuarteado,
    PesoNaoQuarteado,
    NumeroLote,
    // Number in the table despite its name, unlike DescricaoEspecie, which is Text.
    DescricaoLote,
    SequenciaAbate,
    SaldoPesoAbate,
    SaldoQtdeAbate,
    SaldoPesoAbateGeral,
    SaldoQtdeAbateGeral,
    CortePesoAbate,
    CorteQtdeAbate,
    // Must stay last, since it gives the column count; measureColumn() also returns it when no row
    // matches.
    Count
};
constexpr int kRecallColumnCount = int(RecallColumn::Count);

struct RecallColumnDef {
    const char *name; // as the statement names it
    RecallColumnKind kind;
    RecallMeasure measure; // the sum it shows as summed, or None
};

// Every list of the report's columns (names, kinds, the statement's
// measures, the program's sums) derives from this one table.
inline constexpr std::array<RecallColumnDef, kRecallColumnCount> kRecallColumns{{
    {"DATA_ABATE", RecallColumnKind::Date, RecallMeasure::None},
    {"ID_ESPECIE_GADO", RecallColumnKind::Number, RecallMeasure::None},
    {"DESCRICAO_ESPECIE", RecallColumnKind::Text, RecallMeasure::None},
    {"PESO_ABATE", RecallColumnKind::Number, RecallMeasure::PesoAbate},
    {"QTDE_ABATE", RecallColumnKind::Number, RecallMeasure::QtdeAbate},
    {"QTDE_CABECAS", RecallColumnKind::Number, RecallMeasure::QtdeCabecas},
    {"PESO_PRODUCAO", RecallColumnKind::Number, RecallMeasure::PesoProducao},
    {"QTDE_PRODUCAO", RecallColumnKind::Number, RecallMeasure::QtdeProducao},
    {"QTDE_EXPEDIDO", RecallColumnKind::Number, RecallMeasure::QtdeExpedido},
    {"PESO_EXPEDIDO", RecallColumnKind::Number, RecallMeasure::PesoExpedido},
    {"PESO_DESOSSA", RecallColumnKind::Number, RecallMeasure::PesoDesossa},
    {"QTDE_DESOSSA", RecallColumnKind::Number, RecallMeasure::QtdeDesossa},
    {"PESO_QUEBRA", RecallColumnKind::Number, RecallMeasure::PesoQuebra},
    {"SALDO_QTDE_QUARTOS", RecallColumnKind::Number, RecallMeasure::None},
    {"SALDO_PESO_QUARTOS", RecallColumnKind::Number, RecallMeasure::None},
    {"P_DATA_BASE", RecallColumnKind::Date, RecallMeasure::None},
    {"P_DATA_INICIAL", RecallColumnKind::Date, RecallMeasure::None},
    {"P_DATA_FINAL", RecallColumnKind::Date, RecallMeasure::None},
    {"USUARIO", RecallColumnKind::Text, RecallMeasure::None},
    {"PESO_ABATE_QUARTEADO", RecallColumnKind::Number, RecallMeasure::PesoAbateQuarteado},
    {"QTDE_ABATE_QUARTEADO", RecallColumnKind::Number, RecallMeasure::QtdeAbateQuarteado},
    {"DESC_PESO_ABATE_QUARTEADO", RecallColumnKind::Number, RecallMeasure::None},
    {"SIF", RecallColumnKind::Text, RecallMeasure::None},
    {"CODIGO_EMPRESA", RecallColumnKind::Number, RecallMeasure::None},
    {"QUANTIDADE_NAO_QUARTEADO", RecallColumnKind::Number, RecallMeasure::QuantidadeNaoQuarteado},
    {"PESO_NAO_QUARTEADO", RecallColumnKind::Number, RecallMeasure::PesoNaoQuarteado},
    {"NUMERO_LOTE", RecallColumnKind::Number, RecallMeasure::None},
    {"DESCRICAO_LOTE", RecallColumnKind::Number, RecallMeasure::None},
    {"SEQUENCIA_ABATE", RecallColumnKind::Number, RecallMeasure::None},
    {"SALDO_PESO_ABATE", RecallColumnKind::Number, RecallMeasure::None},
    {"SALDO_QTDE_ABATE", RecallColumnKind::Number, RecallMeasure::None},
    {"SALDO_PESO_ABATE_GERAL", RecallColumnKind::Number, RecallMeasure::None},
    {"SALDO_QTDE_ABATE_GERAL", RecallColumnKind::Number, RecallMeasure::None},
    {"CORTE_PESO_ABATE", RecallColumnKind::Number, RecallMeasure::None},
    {"CORTE_QTDE_ABATE", RecallColumnKind::Number, RecallMeasure::None},
}};

constexpr int columnIndex(RecallColumn c) { return int(c); }
// Works only while the table rows follow the order of RecallColumn. Pass a real column: Count
// would index one past the end.
constexpr const RecallColumnDef &columnDef(RecallColumn c) { return kRecallColumns[size_t(c)]; }

// The column that shows a measure's sum.
constexpr RecallColumn measureColumn(RecallMeasure m)
{
    // Meant for a real measure. None would match the first row that carries it, DATA_ABATE, and
    // not reach the return of Count. PesoAbateQuarteado, for example, is found at row 19.
    for (size_t c = 0; c < kRecallColumns.size(); ++c)
        if (kRecallColumns[c].measure == m)
            return RecallColumn(c);
    return RecallColumn::Count;
}

namespace detail {
// Each measure shows in exactly one column, in measure order.
constexpr bool measuresInOrder()
{
    // The measure expected next. Rows with None leave it alone, so after PESO_QUEBRA (9) it waits
    // at 10 across six columns until PESO_ABATE_QUARTEADO. A repeated or skipped measure differs
    // from it and fails.
    int next = 0;
    for (const RecallColumnDef &c : kRecallColumns)
        if (c.measure != RecallMeasure::None && int(c.measure) != next++)
            return false;
    // Catches measures left out at the end of the sequence, which the loop alone would let pass.
    return next == kRecallMeasureCount;
}
// Also stops a table that is short of rows: the array fills them with zeros, and measure zero is
// PesoAbate, a repeat. The order of rows with None is not covered and has to be kept by hand.
static_assert(measuresInOrder(), "every measure in one column, in measure order");
} // namespace detail

} // namespace recall::reports
