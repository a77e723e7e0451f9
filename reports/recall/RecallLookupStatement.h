#pragma once
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace recall::session {
class Backend;
}

namespace recall::reports {

// What the lot and sequence lookups of the report window are limited to:
// the chosen company (0: every company the user may see) and the three
// dates of the window (a null date when the field is empty).
struct RecallLookupScope {
    qint64 empresa = 0;
    QDate dataInicial;
    QDate dataFinal;
    QDate dataBase;
};

// A date of the window as a literal of the lookup statement: 'dd/mm/yyyy'
// with inner quotes doubled, or NULL for an empty field.
QString dateLiteral(const QDate &date);

// What a lookup of the window lists: lots or slaughter sequences.
enum class LookupKind { Lot, Sequence };

// MontaSqlPesquisa: the lookup statement of lots or of slaughter sequences.
// Columns "ID", "Nº Lote", ("Seq. Abate",) "Data Abate", "Descrição"; the
// last row kind is the "all" row with ID 0. Lot and sequence restrict the
// rows when above 0. Only whole numbers and date literals are written into
// the text: a lot or sequence that is no whole number of at most 15 digits
// (isLotOrSequence) throws session::SessionError.
QString MontaSqlPesquisa(const session::Backend &backend, LookupKind kind, const RecallLookupScope &scope, double lote,
                         double sequencia);
// The same by the callers' code: `tipo` "S" lists sequences, "L" and
// anything else lots.
QString MontaSqlPesquisa(const session::Backend &backend, const QString &tipo, const RecallLookupScope &scope,
                         double lote, double sequencia);

} // namespace recall::reports

namespace recall::session {
class GlobalLibrary;
}

namespace recall::reports {

// One row of the company list (Q_Empresa): the code and the listed text,
// "( 01) NAME" or "<Todas>" for code 0.
struct RecallCompany {
    qint64 codigo = 0;
    QString razaoSocial;
};

// The companies the user may see plus "<Todas>", sorted by the listed text.
// Throws session::SessionError.
QList<RecallCompany> loadCompanyList(const session::GlobalLibrary &library);

// What a lot or sequence check found in the lookup statement's rows.
struct RecallLookupMatch {
    bool found = false;
    double sequencia = 0;
    QString descricao;
    QDateTime dataAbate;
};

// The lot check: the row whose "ID" equals `lote` (the statement filtered by
// lot and, when set, by sequence), else a lot (with that sequence) the report
// prints rows for under the scope's company and dates: whatever the report
// prints can be reported and traced alone. Throws session::SessionError.
RecallLookupMatch findLot(const session::GlobalLibrary &library, const RecallLookupScope &scope, double lote,
                          double sequencia);
// The sequence check: the row whose "Seq. Abate" equals `sequencia`, else a
// lot and sequence the report prints rows for, as the lot check.
RecallLookupMatch findSequence(const session::GlobalLibrary &library, const RecallLookupScope &scope, double lote,
                               double sequencia);

} // namespace recall::reports
