/*
 * Holds one column-to-field mapping behind plain setters and keeps a process-wide tally, raised by
 * the constructor and lowered by the destructor, so liveEntryCount() returns to zero once the last
 * entry is gone.
 */
#include "DeDadosParaJSON.h"

#include <atomic>

namespace recall::apimap {

namespace {
// Atomic, so entries created or destroyed on different threads still add up.
std::atomic<int> g_liveEntries{0};
}

TDeDadosParaJSON::TDeDadosParaJSON(const QString &ANomeColunaDataSet, const QString &ANomeColunaAPI,
                                   TJSONTipoCampo ATipoDoCampoJSon)
    : FNomeColunaDataSet(ANomeColunaDataSet), FNomeColunaAPI(ANomeColunaAPI), FTipoDoCampoJSON(ATipoDoCampoJSon)
{
    ++g_liveEntries;
}

TDeDadosParaJSON::~TDeDadosParaJSON() { --g_liveEntries; }

void TDeDadosParaJSON::setNomeColunaDataSet(const QString &value) { FNomeColunaDataSet = value; }

void TDeDadosParaJSON::setNomeColunaAPI(const QString &value) { FNomeColunaAPI = value; }

void TDeDadosParaJSON::setTipoDoCampoJSON(TJSONTipoCampo value) { FTipoDoCampoJSON = value; }

int liveEntryCount() { return g_liveEntries.load(); }

} // namespace recall::apimap
