#pragma once

#include <QString>
#include <QtGlobal>

namespace recall::apimap {

// Kind of JSON value a column is written as. The ordinals are part of the
// contract with the senders (0..6), so never reorder.
enum TJSONTipoCampo : int {
    tpString = 0,
    tpNumeric = 1,
    tpInteger = 2,
    tpBoolean = 3,
    tpDate = 4,
    tpDateTime = 5,
    tpMoney = 6,
};

// One mapping: which dataset column feeds which JSON field, and as what.
// A column of " " marks an API field that no dataset column feeds.
// Not copyable: an entry is one object, and the live count must stay exact.
class TDeDadosParaJSON {
public:
    TDeDadosParaJSON(const QString &ANomeColunaDataSet, const QString &ANomeColunaAPI, TJSONTipoCampo ATipoDoCampoJSon);
    ~TDeDadosParaJSON();
    Q_DISABLE_COPY_MOVE(TDeDadosParaJSON)

    const QString &NomeColunaDataSet() const { return FNomeColunaDataSet; }
    const QString &NomeColunaAPI() const { return FNomeColunaAPI; }
    TJSONTipoCampo TipoDoCampoJSON() const { return FTipoDoCampoJSON; }

    void setNomeColunaDataSet(const QString &value);
    void setNomeColunaAPI(const QString &value);
    void setTipoDoCampoJSON(TJSONTipoCampo value);

private:
    QString FNomeColunaDataSet;
    QString FNomeColunaAPI;
    TJSONTipoCampo FTipoDoCampoJSON;
};

// Number of TDeDadosParaJSON objects alive right now; lets the host prove
// that unloading the module leaves no entry behind.
int liveEntryCount();

} // namespace recall::apimap
