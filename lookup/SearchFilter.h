#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace recall::session {
class Backend;
}

namespace recall::lookup {

// The case mode of a search: the column and the typed text both in upper
// case, both in lower case (both without accents, so "ANTONIA" finds
// "ANTÔNIA"), or both as they are.
enum class CaseMode { Upper, Lower, Exact };

// The nine operators of the search, in the order of the operator list.
const QStringList &searchOperators();

// The bound parameter that carries the search value; the value never
// becomes statement text.
inline QString searchParameter() { return QStringLiteral(":valor"); }
// The bound letter lists of the accent fold (session::accentedLetters()).
inline QString accentedLettersParameter() { return QStringLiteral(":letras_acentuadas"); }
inline QString plainLettersParameter() { return QStringLiteral(":letras_sem_acento"); }

// A predicate of a search: its text (with searchParameter()) and the value
// to bind to it.
struct Predicate {
    QString text;
    QString value;
};

// "Contendo", "Iniciado", "Finalizado": a LIKE with the value wrapped in
// "%" (typed "%" and "_" stay wildcards, there is no escape character);
// any other operator: that operator before `valueExpression`.
Predicate Predicado(const QString &operador, const QString &valor, const QString &valueExpression = searchParameter());

// The filter item of a search: "WHERE", the column expression and the
// predicate, separated by single spaces.
struct SearchFilter {
    QString item;
    QString value;
    // Every value the item binds: the search value and, for a search that
    // ignores case, the letter lists of the accent fold.
    QVariantMap binds;
};

// `column` is a field name of the result, `dateColumn` whether the driver
// types it as a date; `searchText` the text as typed. Wherever the search
// compares text (the case functions, LIKE) the column is the text the grid
// shows, so a date is dd/mm/yyyy; a comparison of the bare column converts
// the typed text by the column's type.
SearchFilter searchFilter(const session::Backend &backend, const QString &column, bool dateColumn,
                          const QString &operador, CaseMode mode, const QString &searchText);

} // namespace recall::lookup
