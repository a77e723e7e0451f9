#include "SearchFilter.h"
#include "QueryFrame.h"
#include "session/Backend.h"
#include "session/TextCase.h"

namespace recall::lookup {

const QStringList &searchOperators()
{
    static const QStringList ops = {
        QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
        QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
        QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>"),
    };
    return ops;
}

namespace {

bool isLikeOperator(const QString &operador)
{
    return operador == QLatin1String("Contendo") || operador == QLatin1String("Iniciado")
           || operador == QLatin1String("Finalizado");
}

} // namespace

Predicate Predicado(const QString &operador, const QString &valor, const QString &valueExpression)
{
    // ESCAPE '' keeps a typed backslash an ordinary character on every server.
    const QString like = QStringLiteral("LIKE %1 ESCAPE ''").arg(searchParameter());
    const QChar percent = QLatin1Char('%');
    if (operador == QLatin1String("Contendo"))
        return {like, percent + valor + percent};
    if (operador == QLatin1String("Iniciado"))
        return {like, valor + percent};
    if (operador == QLatin1String("Finalizado"))
        return {like, percent + valor};
    return {operador + QLatin1Char(' ') + valueExpression, valor};
}

SearchFilter searchFilter(const session::Backend &backend, const QString &column, bool dateColumn,
                          const QString &operador, CaseMode mode, const QString &searchText)
{
    const QString quoted = quotedIdentifier(column);
    const QString asText = backend.filled(dateColumn ? u"lookup_date_text" : u"lookup_column_text",
                                          {{QStringLiteral("column"), quoted}})
                               .trimmed();
    QString expression;
    QString value;
    QString valueExpression = searchParameter();
    // Ignoring case ignores accents too: the column folded by the server's
    // translate() over the bound letter lists, the text by the same table.
    const QString folded = QStringLiteral("translate(%1, %2, %3)")
                               .arg(asText, accentedLettersParameter(), plainLettersParameter());
    QVariantMap binds;
    switch (mode) {
    case CaseMode::Upper:
        expression = QStringLiteral("Upper(%1)").arg(folded);
        value = session::upperCase(session::withoutAccents(searchText));
        break;
    case CaseMode::Lower:
        expression = QStringLiteral("Lower(%1)").arg(folded);
        value = session::lowerCase(session::withoutAccents(searchText));
        break;
    case CaseMode::Exact:
        if (isLikeOperator(operador)) {
            expression = asText;
        } else {
            expression = quoted;
            // One pass: a column name may itself hold braces. The server
            // types the value by the column itself.
            valueExpression = backend
                                  .filled(u"lookup_typed_value",
                                          {{QStringLiteral("column"), quoted}, {QStringLiteral("value"), searchParameter()}},
                                          session::PieceUse::Some)
                                  .trimmed();
        }
        value = searchText;
        break;
    }
    // Only an operator of the list reaches the statement; with none chosen
    // the server rejects the predicate.
    const QString op = searchOperators().contains(operador) ? operador : QString();
    const Predicate p = Predicado(op, trimControl(value), valueExpression);
    binds.insert(searchParameter(), p.value);
    if (mode != CaseMode::Exact) {
        binds.insert(accentedLettersParameter(), session::accentedLetters());
        binds.insert(plainLettersParameter(), session::plainLetters());
    }
    return {QStringLiteral("WHERE %1 %2").arg(expression, p.text), p.value, binds};
}

} // namespace recall::lookup
