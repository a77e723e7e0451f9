#pragma once
#include <QDate>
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

// MontaSqlPesquisa: the lookup statement of lots (`tipo` "L", and anything
// but "S") or of slaughter sequences ("S"). Columns "ID", "Nº Lote",
// ("Seq. Abate",) "Data Abate", "Descrição"; the last row kind is the
// "all" row with ID 0. Lot and sequence restrict the rows when above 0.
// Only numbers and date literals are written into the text.
QString MontaSqlPesquisa(const session::Backend &backend, const QString &tipo, const RecallLookupScope &scope,
                         double lote, double sequencia);

} // namespace recall::reports
