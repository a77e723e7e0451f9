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

// A named statement of the dialect, without the file's final line break.
QString dialectText(const session::Backend &backend, QStringView name) { return backend.statement(name).trimmed(); }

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
    const QString asText =
        dialectText(backend, dateColumn ? u"lookup_date_text" : u"lookup_column_text").arg(quoted);
    QString expression;
    QString value;
    QString valueExpression = searchParameter();
    switch (mode) {
    case CaseMode::Upper:
        expression = QStringLiteral("Upper(%1)").arg(asText);
        value = session::upperCase(searchText);
        break;
    case CaseMode::Lower:
        expression = QStringLiteral("Lower(%1)").arg(asText);
        value = session::lowerCase(searchText);
        break;
    case CaseMode::Exact:
        if (isLikeOperator(operador)) {
            expression = asText;
        } else {
            expression = quoted;
            // %2 first: a column name may itself contain "%2".
            valueExpression = dialectText(backend, u"lookup_typed_value")
                                  .replace(QLatin1String("%2"), searchParameter())
                                  .replace(QLatin1String("%1"), quoted);
        }
        value = searchText;
        break;
    }
    // Only an operator of the list reaches the statement; with none chosen
    // the server rejects the predicate.
    const QString op = searchOperators().contains(operador) ? operador : QString();
    const Predicate p = Predicado(op, trimControl(value), valueExpression);
    return {QStringLiteral("WHERE %1 %2").arg(expression, p.text), p.value};
}

} // namespace recall::lookup
