/*
 * Checks the lists that map dataset columns to API keys and JSON types, and the registry that owns
 * them. The registry is built once before the tests and freed after them, so the tests in between
 * share it and must leave it built. The table of lists lets data rows name a list by text, and the
 * live entry count shows whether entries are created and destroyed as expected.
 */
#include "apimap/MapeamentoDadosParaJSON.h"

#include <QSet>
#include <QTest>

using namespace recall::apimap;

namespace {

struct NamedList {
    const char *name;
    // The address of the global pointer, not its value: the globals are null until buildRegistry
    // and change with each free and build, and reading through this gives the current one.
    const MappingList *const *variable;
};

const NamedList kLists[] = {
    {"MapeamentoEscalaAbate", &MapeamentoEscalaAbate},
    {"MapeamentoNotaFiscalProdutor", &MapeamentoNotaFiscalProdutor},
    {"MapeamentoCarcaca", &MapeamentoCarcaca},
    {"MapeamentoPesagemLote", &MapeamentoPesagemLote},
    {"MapeamentoPesagem", &MapeamentoPesagem},
    {"MapeamentoCarcacaLote", &MapeamentoCarcacaLote},
    {"MapeamentoFaixaSequencial", &MapeamentoFaixaSequencial},
    {"MapeamentoLado", &MapeamentoLado},
};

// Gives the list as it is now, which is null while the registry is not built. A name outside the
// table aborts the whole run through qFatal, so a typing error in a data row can't pass as a
// missing column.
const MappingList *listNamed(const QString &name)
{
    for (const NamedList &l : kLists) {
        if (name == QLatin1StringView(l.name))
            return *l.variable;
    }
    qFatal("unknown list %s", qPrintable(name));
}

// Adds up the entries reachable through the lists. A null list counts as 0, so this can be called
// before the registry is built.
int registryEntries()
{
    int n = 0;
    for (const NamedList &l : kLists)
        n += *l.variable ? int((*l.variable)->count()) : 0;
    return n;
}

// True only when no list is left: a single pointer that is still set makes it false.
bool allListsNull()
{
    for (const NamedList &l : kLists) {
        if (*l.variable)
            return false;
    }
    return true;
}

} // namespace

// Qt Test calls the slots in the order they are declared, with initTestCase before and
// cleanupTestCase after them all. The expected totals assume that no test leaves entries of its
// own behind.
class TestApiMap : public QObject {
    Q_OBJECT

private slots:
    // Stands in for the host: the registry exists from load to unload.
    void initTestCase()
    {
        // The later checks for exactly 87 live entries hold only if the count starts from zero.
        QCOMPARE(liveEntryCount(), 0);
        QVERIFY(allListsNull());
        buildRegistry();
    }
    void cleanupTestCase()
    {
        freeRegistry();
        // Null pointers alone would not show that the entries are gone, so the live count is
        // checked as well.
        QVERIFY(allListsNull());
        QCOMPARE(liveEntryCount(), 0);
    }

    void entryPropertiesAndLiveCount()
    {
        // The registry is live here, so the count starts at 87 and not at 0; the test compares
        // against this start value.
        const int before = liveEntryCount();
        {
            // The inner block ends the entry's life, so that the last check sees what its
            // destructor did to the count.
            TDeDadosParaJSON e(QStringLiteral("COL"), QStringLiteral("api"), tpMoney);
            QCOMPARE(liveEntryCount(), before + 1);
            QCOMPARE(e.NomeColunaDataSet(), QStringLiteral("COL"));
            QCOMPARE(e.NomeColunaAPI(), QStringLiteral("api"));
            QCOMPARE(e.TipoDoCampoJSON(), tpMoney);
        }
        QCOMPARE(liveEntryCount(), before);
    }

    void listKeepsOrderDuplicatesAndFirstMatch()
    {
        const int before = liveEntryCount();
        {
            MappingList list;
            // The key B is added twice with different API keys, on either side of A: this tells
            // insertion order from sorted order, and keeping duplicates from replacing them.
            list.add(QStringLiteral("B"), QStringLiteral("b1"), tpString);
            list.add(QStringLiteral("A"), QStringLiteral("a"), tpInteger);
            list.add(QStringLiteral("B"), QStringLiteral("b2"), tpDate);
            QCOMPARE(liveEntryCount(), before + 3);

            QStringList walked;
            for (const MappingList::Item &item : list)
                walked << item.key + QLatin1Char('=') + item.entry->NomeColunaAPI();
            QCOMPARE(walked, QStringList({"B=b1", "A=a", "B=b2"}));

            // B is at positions 0 and 2; both lookups must settle on the first, so index 0 and
            // "b1", not "b2".
            QCOMPARE(list.indexOf(u"B"), 0);
            QCOMPARE(list.find(u"B")->NomeColunaAPI(), QStringLiteral("b1"));
            // Lookup is case-sensitive: "b" does not find "B".
            QCOMPARE(list.indexOf(u"b"), -1);
            QVERIFY(!list.find(u"C"));

            // Clearing has to destroy the three entries, not just forget them: the live count
            // drops from before + 3 to before.
            list.clear();
            QCOMPARE(list.count(), 0);
            QCOMPARE(liveEntryCount(), before);
            // Puts one entry into the cleared list, which shows that it can be used again and
            // leaves something for the list's destructor to release; the check after the block
            // covers that.
            list.add(QStringLiteral("Z"), QStringLiteral("z"), tpString);
        }
        QCOMPARE(liveEntryCount(), before);
    }

    // One row per list: its size and the API keys at both ends. The sizes 36 + 3 + 23 + 5 + 4 + 4
    // + 8 + 4 make 87, the total used in registryTotal and buildFreeCycles, so a new entry means
    // changing its row and those totals together.
    void registryShape_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("firstApi");
        QTest::addColumn<QString>("lastApi");
        QTest::newRow("1") << "MapeamentoEscalaAbate" << 36 << "nr_op"
                           << "id_monitoramento";
        QTest::newRow("2") << "MapeamentoNotaFiscalProdutor" << 3 << "chave"
                           << "serie";
        QTest::newRow("3") << "MapeamentoCarcaca" << 23 << "in_id_acabamento"
                           << "in_cod_barra_ind";
        QTest::newRow("4") << "MapeamentoPesagemLote" << 5 << "in_dt_abate"
                           << "in_nr_lote_abate";
        QTest::newRow("5") << "MapeamentoPesagem" << 4 << "in_dt_abate"
                           << "in_peso";
        QTest::newRow("6") << "MapeamentoCarcacaLote" << 4 << "in_dt_abate"
                           << "in_nr_lote_abate";
        QTest::newRow("7") << "MapeamentoFaixaSequencial" << 8 << "v_dt_abate"
                           << "v_nr_escala_abate";
        QTest::newRow("8") << "MapeamentoLado" << 4 << "in_dt_abate"
                           << "in_nr_lado";
    }
    void registryShape()
    {
        QFETCH(QString, list);
        QFETCH(int, count);
        QFETCH(QString, firstApi);
        QFETCH(QString, lastApi);
        const MappingList *l = listNamed(list);
        // A failed check returns from the test function, so the lines below don't run with a null
        // list.
        QVERIFY(l);
        // Compared before at(count - 1): a list shorter than expected stops here instead of being
        // read past its end.
        QCOMPARE(l->count(), count);
        QCOMPARE(l->at(0).NomeColunaAPI(), firstApi);
        QCOMPARE(l->at(count - 1).NomeColunaAPI(), lastApi);

        // Every key is its entry's column; only the unfed-field marker repeats.
        QSet<QString> seen;
        for (const MappingList::Item &item : *l) {
            QCOMPARE(item.key, item.entry->NomeColunaDataSet());
            QVERIFY(!item.key.isEmpty());
            // A key of one space passes the check for emptiness above and may occur again; a
            // second occurrence of another key fails and is printed.
            QVERIFY2(item.key == QLatin1StringView(" ") || !seen.contains(item.key), qPrintable(item.key));
            seen.insert(item.key);
        }
    }

    // The first figure comes from walking the lists, the second from the count of entry objects.
    // Both being 87 means that no entry lives outside the lists.
    void registryTotal()
    {
        QCOMPARE(registryEntries(), 87);
        QCOMPARE(liveEntryCount(), 87);
    }

    // The marked entries share the key " ", so only their API keys and their order tell them
    // apart. The test collects them by walking the list and compares API keys and types in step:
    // the fifth, "dt_alteracao_escala", is the one date among strings.
    void unfedFields()
    {
        QStringList apis;
        QList<TJSONTipoCampo> types;
        for (const MappingList::Item &item : *MapeamentoEscalaAbate) {
            if (item.key == QLatin1StringView(" ")) {
                apis << item.entry->NomeColunaAPI();
                types << item.entry->TipoDoCampoJSON();
            }
        }
        QCOMPARE(apis, QStringList({"faz_num_lar_lau", "faz_num_licenca_ambiental", "faz_num_licenca_operacao",
                                    "faz_num_sisbov", "dt_alteracao_escala"}));
        QCOMPARE(types, QList<TJSONTipoCampo>({tpString, tpString, tpString, tpString, tpDate}));
        // Six entries come before the first marked one. A lookup by the marker reaches just that
        // one; the other four are found only by walking.
        QCOMPARE(MapeamentoEscalaAbate->indexOf(u" "), 6);
        QCOMPARE(MapeamentoEscalaAbate->find(u" ")->NomeColunaAPI(), QStringLiteral("faz_num_lar_lau"));
        // No other list marks unfed fields.
        for (const NamedList &l : kLists) {
            // Lists are told apart by address, so the one that does hold the marker is skipped.
            if (*l.variable != MapeamentoEscalaAbate)
                QVERIFY2(!(*l.variable)->find(u" "), l.name);
        }
    }

    // Each row is a list, a column to look up, and the API key and type expected for it. The enum
    // is cast to int because Qt Test checks a streamed value against the declared type of its data
    // column.
    void lookup_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("api");
        QTest::addColumn<int>("type");
        // Same column, different lists.
        QTest::newRow("DATA_ABATE escala") << "MapeamentoEscalaAbate"
                                           << "DATA_ABATE"
                                           << "dt_abate" << int(tpDate);
        QTest::newRow("DATA_ABATE pesagem lote") << "MapeamentoPesagemLote"
                                                 << "DATA_ABATE"
                                                 << "in_dt_abate" << int(tpDate);
        QTest::newRow("DATA_ABATE pesagem") << "MapeamentoPesagem"
                                            << "DATA_ABATE"
                                            << "in_dt_abate" << int(tpDate);
        QTest::newRow("DATA_ABATE carcaca lote") << "MapeamentoCarcacaLote"
                                                 << "DATA_ABATE"
                                                 << "in_dt_abate" << int(tpDate);
        // The same column can differ in type as well as in API key: SEQUENCIA is a string here and
        // an integer in the three rows that follow.
        QTest::newRow("SEQUENCIA escala") << "MapeamentoEscalaAbate"
                                          << "SEQUENCIA"
                                          << "nr_escala_abate" << int(tpString);
        QTest::newRow("SEQUENCIA pesagem lote") << "MapeamentoPesagemLote"
                                                << "SEQUENCIA"
                                                << "in_nr_sequencial" << int(tpInteger);
        QTest::newRow("SEQUENCIA pesagem") << "MapeamentoPesagem"
                                           << "SEQUENCIA"
                                           << "in_nr_sequencial" << int(tpInteger);
        QTest::newRow("SEQUENCIA carcaca lote") << "MapeamentoCarcacaLote"
                                                << "SEQUENCIA"
                                                << "in_nr_sequencial" << int(tpInteger);
        // Lower-case columns live in their own lists.
        QTest::newRow("data_abate carcaca") << "MapeamentoCarcaca"
                                            << "data_abate"
                                            << "in_dt_abate" << int(tpDate);
        QTest::newRow("data_abate faixa") << "MapeamentoFaixaSequencial"
                                          << "data_abate"
                                          << "v_dt_abate" << int(tpDate);
        QTest::newRow("dt_abate lado") << "MapeamentoLado"
                                       << "dt_abate"
                                       << "in_dt_abate" << int(tpDate);
        // API key is not simply the column with a prefix.
        QTest::newRow("id_contusao") << "MapeamentoCarcaca"
                                     << "id_contusao"
                                     << "in_flag_contusao" << int(tpInteger);
        QTest::newRow("id_escala_abate carcaca") << "MapeamentoCarcaca"
                                                 << "id_escala_abate"
                                                 << "in_nr_escala_abate" << int(tpInteger);
        QTest::newRow("id_escala_abate faixa") << "MapeamentoFaixaSequencial"
                                               << "id_escala_abate"
                                               << "v_nr_escala_abate" << int(tpInteger);
        QTest::newRow("forn_nfs") << "MapeamentoFaixaSequencial"
                                  << "forn_nfs"
                                  << "v_forn_nfes" << int(tpString);
        QTest::newRow("in_dif") << "MapeamentoCarcaca"
                                << "in_dif"
                                << "in_dif" << int(tpString);
        QTest::newRow("SIGLA") << "MapeamentoEscalaAbate"
                               << "SIGLA"
                               << "mercado" << int(tpString);
        // Numeric and string types.
        QTest::newRow("id_destino_mercado") << "MapeamentoCarcaca"
                                            << "id_destino_mercado"
                                            << "in_id_destino_mercado" << int(tpNumeric);
        // Together with the next row: "peso" and "PESO" belong to different lists, yet both lead
        // to "in_peso".
        QTest::newRow("peso") << "MapeamentoCarcaca"
                              << "peso"
                              << "in_peso" << int(tpNumeric);
        QTest::newRow("PESO") << "MapeamentoPesagem"
                              << "PESO"
                              << "in_peso" << int(tpNumeric);
        QTest::newRow("id_empresa_abate") << "MapeamentoCarcaca"
                                          << "id_empresa_abate"
                                          << "in_id_empresa_abate" << int(tpString);
        QTest::newRow("QUANTIDADE") << "MapeamentoEscalaAbate"
                                    << "QUANTIDADE"
                                    << "qtde" << int(tpInteger);
        // The row's tag is just a label in the test output; the lookup uses the longer column name
        // below it.
        QTest::newRow("DATA_NASCIMENTO") << "MapeamentoEscalaAbate"
                                         << "DATA_NASCIMENTO_FORNECEDOR"
                                         << "prod_dt_nascimento" << int(tpDate);
        QTest::newRow("NOTA") << "MapeamentoNotaFiscalProdutor"
                              << "NUMERO_NOTA_FISCAL_PRODUTOR"
                              << "numero" << int(tpString);
    }
    void lookup()
    {
        QFETCH(QString, list);
        QFETCH(QString, column);
        QFETCH(QString, api);
        QFETCH(int, type);
        const TDeDadosParaJSON *e = listNamed(list)->find(column);
        // Stops the test when nothing was found, before the pointer is used.
        QVERIFY(e);
        // The entry's own column must equal the key it was found by, so a key paired with the
        // wrong entry fails here.
        QCOMPARE(e->NomeColunaDataSet(), column);
        QCOMPARE(e->NomeColunaAPI(), api);
        QCOMPARE(int(e->TipoDoCampoJSON()), type);
    }

    // Columns that must not be found, most of them one small step from a key that exists.
    void missingColumn_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("column");
        // Keys compare exactly: case, spaces and API names do not match.
        QTest::newRow("lower in escala") << "MapeamentoEscalaAbate"
                                         << "data_abate";
        QTest::newRow("upper in carcaca") << "MapeamentoCarcaca"
                                          << "DATA_ABATE";
        // This list does hold the key " ". A lookup that trimmed its argument and the keys would
        // match it here and in the two-space row.
        QTest::newRow("empty") << "MapeamentoEscalaAbate"
                               << "";
        QTest::newRow("two spaces") << "MapeamentoEscalaAbate"
                                    << "  ";
        // The same list has "PESO", as the lookup rows show, so one trailing space is the only
        // difference.
        QTest::newRow("trailing space") << "MapeamentoPesagem"
                                        << "PESO ";
        // This text is in the list, but as the API key of an entry stored under " "; lookup goes
        // by column alone.
        QTest::newRow("api key as column") << "MapeamentoEscalaAbate"
                                           << "faz_num_lar_lau";
        QTest::newRow("other list's column") << "MapeamentoPesagem"
                                             << "ID_LOTE_BRUMALIX";
        QTest::newRow("unknown") << "MapeamentoLado"
                                 << "nr_lado_x";
    }
    void missingColumn()
    {
        QFETCH(QString, list);
        QFETCH(QString, column);
        const MappingList *l = listNamed(list);
        // Both ways of asking must agree that the column is absent: null from find and -1 from
        // indexOf.
        QVERIFY(!l->find(column));
        QCOMPARE(l->indexOf(column), -1);
    }

    // Runs last among the registry tests; leaves the registry built again.
    void buildFreeCycles()
    {
        const MappingList *first = MapeamentoEscalaAbate;
        buildRegistry(); // already built: nothing changes
        // The same address shows that the list was kept, and 87 that the entries were not added a
        // second time, which would give 174. After the first free below, `first` points to a
        // destroyed list and must not be used again.
        QCOMPARE(MapeamentoEscalaAbate, first);
        QCOMPARE(liveEntryCount(), 87);

        // Repeated so that anything a round leaves behind shows up as a count other than 0 after a
        // free or 87 after a build.
        for (int round = 0; round < 3; ++round) {
            freeRegistry();
            QVERIFY(allListsNull());
            QCOMPARE(liveEntryCount(), 0);
            freeRegistry(); // second free is harmless
            QVERIFY(allListsNull());
            QCOMPARE(liveEntryCount(), 0);

            buildRegistry();
            QCOMPARE(registryEntries(), 87);
            QCOMPARE(liveEntryCount(), 87);
            // Samples the content too: a rebuilt list must again give the first marked entry, not
            // merely the right number of entries.
            QCOMPARE(MapeamentoEscalaAbate->find(u" ")->NomeColunaAPI(), QStringLiteral("faz_num_lar_lau"));
        }
    }
};

// Supplies main() with a core application and no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TestApiMap)
#include "tst_apimap.moc"
