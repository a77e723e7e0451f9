/*
 * Turns constant tables of column, type and API name into heap-allocated lists that the rest of
 * the program reads through global pointers. kLists ties each pointer to its table, and both
 * buildRegistry() and freeRegistry() walk it. Building fills private lists first and sets the
 * pointers only once every list is complete; freeing nulls each pointer and destroys its list. The
 * pointers and g_built are shared without a lock, so neither function may overlap the other or a
 * reader of the lists.
 */
#include "MapeamentoDadosParaJSON.h"

#include <QLatin1StringView>

#include <array>
#include <span>
#include <utility>

namespace recall::apimap {

MappingList::~MappingList() { clear(); }

// The key is a separate copy of the column name: calling setNomeColunaDataSet() on the returned
// entry later changes the entry but not what indexOf() and find() match. The reference outlives
// later add() calls, because growing the vector moves only the owning pointers; it dangles after
// clear().
TDeDadosParaJSON &MappingList::add(const QString &nomeColunaDataSet, const QString &nomeColunaAPI, TJSONTipoCampo tipo)
{
    auto entry = std::make_unique<TDeDadosParaJSON>(nomeColunaDataSet, nomeColunaAPI, tipo);
    // Taken before the move below, which leaves the local pointer null.
    TDeDadosParaJSON &ref = *entry;
    m_items.push_back(Item{nomeColunaDataSet, std::move(entry)});
    return ref;
}

// Linear scan from the front, which is what makes the first of several equal keys win. In the list
// built from kEscalaAbate, " " occurs five times and gives 6, the position of faz_num_lar_lau; the
// other four can be reached only by position or iteration.
qsizetype MappingList::indexOf(QStringView key) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].key == key)
            return qsizetype(i);
    }
    return -1;
}

const TDeDadosParaJSON *MappingList::find(QStringView key) const
{
    // The sign test must come before the cast, since -1 as size_t would be a huge index.
    const qsizetype i = indexOf(key);
    return i < 0 ? nullptr : m_items[size_t(i)].entry.get();
}

void MappingList::clear()
{
    // Explicit loop: the vector's own destruction order is not guaranteed.
    for (Item &item : m_items)
        item.entry.reset();
    // Drops the items whose entry is now null, so at() and find() cannot meet one.
    m_items.clear();
}

// These start as constant null pointers, set before any dynamic initialisation runs, so even early
// start-up code sees null and not garbage.
const MappingList *MapeamentoEscalaAbate = nullptr;
const MappingList *MapeamentoNotaFiscalProdutor = nullptr;
const MappingList *MapeamentoCarcaca = nullptr;
const MappingList *MapeamentoPesagemLote = nullptr;
const MappingList *MapeamentoPesagem = nullptr;
const MappingList *MapeamentoCarcacaLote = nullptr;
const MappingList *MapeamentoFaixaSequencial = nullptr;
const MappingList *MapeamentoLado = nullptr;

namespace {

// The type stands between the two names here, whereas add() takes it last; buildRegistry() does
// the reordering. The texts are read as Latin-1, so a character outside that set would be stored
// wrongly.
struct Row {
    const char *column;
    TJSONTipoCampo type;
    const char *api;
};

// Row order becomes list order, so moving a row changes the positions that keyAt() and at()
// report.
constexpr Row kEscalaAbate[] = {
    {"NUMERO_ORDEM_PRODUCAO", tpString, "nr_op"},
    {"DATA_ABATE", tpDate, "dt_abate"},
    {"CNPJ_FRIGORIFICO", tpString, "cnpj_emp_destino"},
    {"PROPRIEDADE_RURAL", tpString, "faz_nome"},
    {"NUMERO_CAR", tpString, "faz_num_car"},
    {"INCRA", tpString, "faz_num_incra"},
    {" ", tpString, "faz_num_lar_lau"},
    {" ", tpString, "faz_num_licenca_ambiental"},
    {" ", tpString, "faz_num_licenca_operacao"},
    {"NIRF", tpString, "faz_num_nirf"},
    {" ", tpString, "faz_num_sisbov"},
    {"PROPRIEDADE_ENDERECO", tpString, "faz_endereco"},
    {"PROPRIEDADE_CIDADE", tpString, "faz_cidade"},
    {"PROPRIEDADE_ESTADO", tpString, "faz_estado"},
    {"PROPRIEDADE_CEP", tpString, "faz_cep"},
    {"ID_LOTE_BRUMALIX", tpString, "nr_lote_abate"},
    {"SEQUENCIA", tpString, "nr_escala_abate"},
    {"SEQUENCIA_INICIAL_LOTE", tpString, "nr_seq_abate"},
    {"CURRAIS", tpString, "nr_currais"},
    {"SIGLA", tpString, "mercado"},
    {"QUANTIDADE", tpInteger, "qtde"},
    {"ESPECIE", tpString, "tipo_animal"},
    {"GTAS", tpString, "gtas"},
    {"NOME_PRODUTOR", tpString, "prod_nome_razaosocial"},
    {"CNPJ_PROPRIEDADE", tpString, "prod_cpf_cnpj"},
    {"INSCRICAO_PRODUTOR", tpString, "prod_num_ie"},
    {"NUMERO_RG", tpString, "prod_rg"},
    {"RG_ORGAO_EMISSOR", tpString, "prod_rg_orgaoemissor"},
    {"DATA_NASCIMENTO_FORNECEDOR", tpDate, "prod_dt_nascimento"},
    {"ENDERECO", tpString, "prod_endereco"},
    {"CIDADE", tpString, "prod_cidade"},
    {"UF", tpString, "prod_estado"},
    {"CEP", tpString, "prod_cep"},
    {"E_MAIL", tpString, "prod_email"},
    {" ", tpDate, "dt_alteracao_escala"},
    {"NUMERO_MONITORAMENTO_TAC", tpString, "id_monitoramento"},
};

constexpr Row kNotaFiscalProdutor[] = {
    {"CHAVE_ACESSO", tpString, "chave"},
    {"NUMERO_NOTA_FISCAL_PRODUTOR", tpString, "numero"},
    {"SERIE", tpString, "serie"},
};

// Column names are lower case here and upper case in kEscalaAbate. Keys compare exactly, so
// "data_abate" finds its row in this list and "DATA_ABATE" finds nothing.
constexpr Row kCarcaca[] = {
    {"id_acabamento", tpInteger, "in_id_acabamento"},
    {"id_conformacao", tpInteger, "in_id_conformacao"},
    {"id_contusao", tpInteger, "in_flag_contusao"},
    {"data_abate", tpDate, "in_dt_abate"},
    {"id_destino_abate", tpInteger, "in_id_destino_abate"},
    {"id_destino_mercado", tpNumeric, "in_id_destino_mercado"},
    {"st_genero_animal", tpString, "in_st_genero_animal"},
    {"st_forn_cpf_cnpj", tpString, "in_st_forn_cpf_cnpj"},
    {"id_escala_abate", tpInteger, "in_nr_escala_abate"},
    {"id_empresa_abate", tpString, "in_id_empresa_abate"},
    {"st_forn_ie", tpString, "in_st_forn_ie"},
    {"id_status_integracao", tpInteger, "in_id_status_integracao"},
    {"nr_banda", tpInteger, "in_nr_banda"},
    {"id_maturidade", tpInteger, "in_id_maturidade"},
    {"nr_lote_abate", tpString, "in_nr_lote_abate"},
    {"id_raca", tpInteger, "in_id_raca"},
    {"nr_sequencial", tpInteger, "in_nr_sequencial"},
    {"nr_sequencial_final", tpInteger, "in_nr_sequencial_final"},
    {"st_sisbov", tpString, "in_st_sisbov"},
    {"st_chip", tpString, "in_st_chip"},
    {"peso", tpNumeric, "in_peso"},
    {"in_dif", tpString, "in_dif"},
    {"cod_barra_ind", tpString, "in_cod_barra_ind"},
};

// The same four rows as kPesagem, in the same order, followed by the lot number. A change to a
// shared row usually concerns both tables.
constexpr Row kPesagemLote[] = {
    {"DATA_ABATE", tpDate, "in_dt_abate"},
    {"SEQUENCIA", tpInteger, "in_nr_sequencial"},
    {"CARCACA", tpInteger, "in_nr_banda"},
    {"PESO", tpNumeric, "in_peso"},
    {"ID_LOTE_BRUMALIX", tpString, "in_nr_lote_abate"},
};

constexpr Row kPesagem[] = {
    {"DATA_ABATE", tpDate, "in_dt_abate"},
    {"SEQUENCIA", tpInteger, "in_nr_sequencial"},
    {"CARCACA", tpInteger, "in_nr_banda"},
    {"PESO", tpNumeric, "in_peso"},
};

// Matches kPesagemLote without the weight row.
constexpr Row kCarcacaLote[] = {
    {"DATA_ABATE", tpDate, "in_dt_abate"},
    {"SEQUENCIA", tpInteger, "in_nr_sequencial"},
    {"CARCACA", tpInteger, "in_nr_banda"},
    {"ID_LOTE_BRUMALIX", tpString, "in_nr_lote_abate"},
};

// API names start with v_ here, where the carcass and weighing tables use in_, so rows cannot be
// copied between them unchanged.
constexpr Row kFaixaSequencial[] = {
    {"data_abate", tpDate, "v_dt_abate"},
    {"st_forn_cpf_cnpj", tpString, "v_forn_cpf_cnpj"},
    {"st_forn_ie", tpString, "v_forn_ie"},
    {"forn_nfs", tpString, "v_forn_nfes"},
    {"nr_lote_abate", tpString, "v_nr_lote_abate"},
    {"nr_sequencial", tpInteger, "v_nr_sequencial"},
    {"nr_sequencial_final", tpInteger, "v_nr_sequencial_final"},
    {"id_escala_abate", tpInteger, "v_nr_escala_abate"},
};

// The date column is dt_abate in this table, not data_abate as in kCarcaca.
constexpr Row kLado[] = {
    {"dt_abate", tpDate, "in_dt_abate"},
    {"nr_sequencial", tpInteger, "in_nr_sequencial"},
    {"nr_lote_abate", tpString, "in_nr_lote_abate"},
    {"nr_lado", tpInteger, "in_nr_lado"},
};

// Holds the address of the global pointer, not its value, so the loops can both publish a list and
// null it again.
struct ListDef {
    const MappingList **variable;
    std::span<const Row> rows;
};

// Creation order; freeing walks the same order.
constexpr ListDef kLists[] = {
    {&MapeamentoEscalaAbate, kEscalaAbate},
    {&MapeamentoNotaFiscalProdutor, kNotaFiscalProdutor},
    {&MapeamentoCarcaca, kCarcaca},
    {&MapeamentoPesagemLote, kPesagemLote},
    {&MapeamentoPesagem, kPesagem},
    {&MapeamentoCarcacaLote, kCarcacaLote},
    {&MapeamentoFaixaSequencial, kFaixaSequencial},
    {&MapeamentoLado, kLado},
};
// Derived from the table, so a new kLists row is built, published and freed without touching the
// functions below.
constexpr size_t kListCount = std::size(kLists);

bool g_built = false;

} // namespace

// Allocation can throw only in the first loop, while the array still owns everything; unwinding
// then frees the partial lists and the globals stay null.
void buildRegistry()
{
    // Without this check a second call would overwrite the pointers and leak the lists they own.
    if (g_built)
        return;
    // Build everything aside first so a failure publishes nothing.
    std::array<std::unique_ptr<MappingList>, kListCount> built;
    for (size_t i = 0; i < kListCount; ++i) {
        built[i] = std::make_unique<MappingList>();
        for (const Row &row : kLists[i].rows)
            built[i]->add(QLatin1StringView(row.column), QLatin1StringView(row.api), row.type);
    }
    // From here on nothing can throw: release() and the pointer assignment only hand ownership to
    // the globals, which freeRegistry() later takes back.
    for (size_t i = 0; i < kListCount; ++i)
        *kLists[i].variable = built[i].release();
    // Set last, so a build that failed can be tried again.
    g_built = true;
}

// A pointer that is already null yields an empty unique_ptr, which deletes nothing, so calling
// this before a build or twice in a row has no effect.
void freeRegistry()
{
    // The pointer is nulled before its list is destroyed at the end of each pass, so no global
    // ever points at a half-freed list.
    for (const ListDef &def : kLists) {
        // Entry destructors cannot throw, so freeing one entry never stops
        // the rest; the list frees its entries in order before itself.
        std::unique_ptr<const MappingList> list(std::exchange(*def.variable, nullptr));
    }
    // Lets a later buildRegistry() build the lists afresh.
    g_built = false;
}

} // namespace recall::apimap
