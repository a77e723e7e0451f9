#include "SchemaCatalog.h"

namespace recall::session {

namespace {
using T = ColumnType;

ColumnDef pk(const char *name) { return {QString::fromLatin1(name), T::Integer, true}; }
ColumnDef col(const char *name, ColumnType type) { return {QString::fromLatin1(name), type, false}; }

IndexDef index(const char *schema, const char *table, const char *name, std::initializer_list<const char *> columns)
{
    IndexDef d{QString::fromLatin1(schema), QString::fromLatin1(table), QString::fromLatin1(name), {}};
    for (const char *c : columns)
        d.columns << QString::fromLatin1(c);
    return d;
}

std::vector<TableDef> buildTables()
{
    return {
        {QStringLiteral("tulmo_fis"),
         QStringLiteral("empresa"),
         {pk("codigo_empresa"), col("razao_social", T::Text), col("logotipo", T::Blob)}},
        {QStringLiteral("tulmo_pcp"),
         QStringLiteral("linha_producao"),
         {pk("id_linha_producao"), col("codigo_empresa", T::Integer), col("descricao", T::Text)}},
        {QStringLiteral("tulmo_pec"),
         QStringLiteral("especie_gado"),
         {pk("id_especie_gado"), col("descricao", T::Text), col("pesagem", T::Text),
          col("etiqueta_quarteio", T::Text)}},
        // The supplier and farm names of a purchase order; the module reads
        // them through its functions nome_pecuarista_lote and
        // propriedade_rural_lote only.
        {QStringLiteral("tulmo_pec"),
         QStringLiteral("ordem_compra_gado"),
         {pk("id_ordem_compra_gado"), col("id_linha_producao", T::Integer), col("codigo_empresa", T::Integer),
          col("nome_pecuarista", T::Text), col("propriedade_rural", T::Text)}},
        {QStringLiteral("tulmo_pec"),
         QStringLiteral("lote_abate"),
         {pk("id_lote_abate"), col("numero_lote", T::Integer), col("id_ordem_compra_gado", T::Integer)}},
        {QStringLiteral("tulmo_pec"),
         QStringLiteral("carcaca_pesagem"),
         {pk("id_carcaca_pesagem"), col("id_lote_abate", T::Integer), col("id_especie_gado", T::Integer),
          col("peso1", T::Real), col("peso2", T::Real)}},
        {QStringLiteral("tulmo_pec"),
         QStringLiteral("registro_abate"),
         {pk("id_registro_abate"), col("data_abate", T::Date), col("sequencia_abate", T::Integer),
          col("id_carcaca_pesagem", T::Integer), col("id_especie", T::Integer), col("id_lote_abate", T::Integer),
          col("codigo_empresa", T::Integer), col("motivo_desclassificacao", T::Text)}},
        {QStringLiteral("tulmo_ven"),
         QStringLiteral("produto"),
         {pk("sequencial_produto"), col("descricao", T::Text), col("tipo_classificacao", T::Text)}},
        {QStringLiteral("tulmo_ven"),
         QStringLiteral("item_pedido_lote"),
         {pk("id_item_pedido_lote"), col("peso", T::Real)}},
        {QStringLiteral("tulmo_pcp"),
         QStringLiteral("lote_entrada"),
         {pk("id_lote_entrada"), col("id_item_pedido_lote", T::Integer), col("peso", T::Real),
          col("quantidade", T::Real), col("expedido", T::Integer)}},
        {QStringLiteral("tulmo_pcp"),
         QStringLiteral("quarteio"),
         {pk("id_quarteio"), col("id_lote_entrada", T::Integer), col("id_registro_abate", T::Integer),
          col("id_carcaca_pesagem", T::Integer), col("banda", T::Integer), col("sequencial_produto", T::Integer),
          col("data_movimentacao", T::Date), col("data_estorno", T::Date)}},
        {QStringLiteral("tulmo_pec"),
         QStringLiteral("pesagem_desossa"),
         {pk("id_pesagem_desossa"), col("id_lote_entrada", T::Integer), col("peso", T::Real),
          col("data_movimento", T::Date)}},
        // Base table of the label-position view the report reads.
        {QStringLiteral("tulmo"),
         QStringLiteral("posicao_etiqueta"),
         {pk("id_posicao_etiqueta"), col("tipo", T::Text), col("operacao", T::Text), col("id", T::Integer),
          col("data_abate", T::Date), col("id_especie_gado", T::Integer), col("id_linha_producao", T::Integer),
          col("id_lote_abate", T::Integer), col("numero_lote", T::Integer), col("peso", T::Real),
          col("quantidade", T::Real)}},
    };
}

// Indexes chosen so a report's cost follows the rows of its date range, and a
// trace's the records of its lots: the lot indexes reach a lot's slaughter
// records and label positions without reading its days.
std::vector<IndexDef> buildIndexes()
{
    return {
        index("tulmo_pec", "registro_abate", "ix_registro_abate_data", {"data_abate"}),
        index("tulmo_pec", "registro_abate", "ix_registro_abate_lote", {"id_lote_abate"}),
        index("tulmo_pec", "registro_abate", "ix_registro_abate_carcaca", {"id_carcaca_pesagem"}),
        index("tulmo_pec", "carcaca_pesagem", "ix_carcaca_pesagem_lote", {"id_lote_abate"}),
        index("tulmo_pec", "lote_abate", "ix_lote_abate_ordem", {"id_ordem_compra_gado"}),
        index("tulmo_pcp", "quarteio", "ix_quarteio_registro", {"id_registro_abate", "banda", "data_movimentacao"}),
        index("tulmo_pcp", "quarteio", "ix_quarteio_lote_entrada", {"id_lote_entrada"}),
        index("tulmo_pcp", "quarteio", "ix_quarteio_carcaca", {"id_carcaca_pesagem"}),
        index("tulmo_pcp", "lote_entrada", "ix_lote_entrada_item", {"id_item_pedido_lote"}),
        index("tulmo_pec", "pesagem_desossa", "ix_pesagem_desossa_lote", {"id_lote_entrada"}),
        index("tulmo", "posicao_etiqueta", "ix_posicao_etiqueta_data", {"data_abate", "tipo", "operacao"}),
        index("tulmo", "posicao_etiqueta", "ix_posicao_etiqueta_id", {"id"}),
        index("tulmo", "posicao_etiqueta", "ix_posicao_etiqueta_lote", {"id_lote_abate"}),
    };
}

} // namespace

const QStringList &schemaNames()
{
    static const QStringList names{QStringLiteral("tulmo"), QStringLiteral("tulmo_fis"), QStringLiteral("tulmo_pec"),
                                   QStringLiteral("tulmo_pcp"), QStringLiteral("tulmo_ven")};
    return names;
}

const std::vector<TableDef> &plantTables()
{
    static const std::vector<TableDef> tables = buildTables();
    return tables;
}

const std::vector<IndexDef> &plantIndexes()
{
    static const std::vector<IndexDef> indexes = buildIndexes();
    return indexes;
}

} // namespace recall::session
