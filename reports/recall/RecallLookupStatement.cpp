#include "RecallLookupStatement.h"
#include "session/Backend.h"

namespace recall::reports {

namespace {

// Lot and sequence values come from numeric fields with no decimals; written
// as plain decimal text, never in exponent form.
QString numberText(double v)
{
    return QString::number(v, 'f', 0);
}

} // namespace

QString dateLiteral(const QDate &date)
{
    if (!date.isValid())
        return QStringLiteral("NULL");
    QString text = date.toString(QStringLiteral("dd/MM/yyyy"));
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString MontaSqlPesquisa(const session::Backend &backend, const QString &tipo, const RecallLookupScope &scope,
                         double lote, double sequencia)
{
    const bool sequencias = tipo == QLatin1String("S");
    QString filtro;
    if (lote > 0)
        filtro += QStringLiteral(" AND l.id_lote_abate = ") + numberText(lote);
    if (sequencia > 0)
        filtro += QStringLiteral(" AND r.sequencia_abate = ") + numberText(sequencia);

    QString sql = backend.statement(u"MontaSqlPesquisa");
    sql.replace(QLatin1String("{sequencia_todas}"), sequencias ? QStringLiteral("0,") : QString());
    sql.replace(QLatin1String("{sequencia}"),
                sequencias ? QStringLiteral("r.sequencia_abate AS \"Seq. Abate\",") : QString());
    sql.replace(QLatin1String("{todos}"),
                sequencias ? QStringLiteral("'< Todas >'") : QStringLiteral("'< Todos >'"));
    sql.replace(QLatin1String("{empresa}"), QString::number(scope.empresa));
    sql.replace(QLatin1String("{data_inicial}"), dateLiteral(scope.dataInicial));
    sql.replace(QLatin1String("{data_final}"), dateLiteral(scope.dataFinal));
    sql.replace(QLatin1String("{data_base}"), dateLiteral(scope.dataBase));
    sql.replace(QLatin1String("{filtro}"), filtro);
    return sql;
}

} // namespace recall::reports
