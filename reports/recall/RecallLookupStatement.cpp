#include "RecallLookupStatement.h"
#include "RecallQuery.h"
#include "values/ValueText.h"
#include "RecallHeaderTexts.h"
#include "RecallParameters.h"
#include "session/Backend.h"
#include "session/GlobalLibrary.h"
#include "session/RowCursor.h"
#include "session/SessionError.h"
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace recall::reports {

namespace {

// Lot and sequence go into the statement's text: only whole numbers of the
// lot's range, as plain decimal text, ever do.
QString numberText(double v, const char *what)
{
    if (!isLotOrSequence(v))
        throw session::SessionError(QStringLiteral("Pesquisa de lotes: %1 inválido (%2): informe um número inteiro "
                                                   "de até 15 dígitos.")
                                        .arg(QLatin1String(what), QString::number(v, 'g', 17)));
    return lotOrSequenceText(v);
}

} // namespace

QString dateLiteral(const QDate &date)
{
    if (!date.isValid())
        return QStringLiteral("NULL");
    QString text = date.toString(valuetext::shortDateFormat());
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString MontaSqlPesquisa(const session::Backend &backend, LookupKind kind, const RecallLookupScope &scope, double lote,
                         double sequencia)
{
    const bool sequencias = kind == LookupKind::Sequence;
    QString filtro;
    const QString loteText = numberText(lote, "lote");
    const QString sequenciaText = numberText(sequencia, "sequência");
    if (lote > 0)
        filtro += QStringLiteral(" AND l.id_lote_abate = ") + loteText;
    if (sequencia > 0)
        filtro += QStringLiteral(" AND r.sequencia_abate = ") + sequenciaText;

    return session::fillStatement(
        RecallQuery::namedStatement(backend, u"monta_sql_pesquisa"),
        {{QStringLiteral("sequencia_todas"), sequencias ? QStringLiteral("0,") : QString()},
         {QStringLiteral("sequencia"), sequencias ? QStringLiteral("r.sequencia_abate AS \"Seq. Abate\",") : QString()},
         {QStringLiteral("todos"), sequencias ? QStringLiteral("'< Todas >'") : QStringLiteral("'< Todos >'")},
         {QStringLiteral("empresa"), QString::number(scope.empresa)},
         {QStringLiteral("data_inicial"), dateLiteral(scope.dataInicial)},
         {QStringLiteral("data_final"), dateLiteral(scope.dataFinal)},
         {QStringLiteral("data_base"), dateLiteral(scope.dataBase)},
         {QStringLiteral("filtro"), filtro}},
        QStringLiteral("monta_sql_pesquisa"));
}

QString MontaSqlPesquisa(const session::Backend &backend, const QString &tipo, const RecallLookupScope &scope,
                         double lote, double sequencia)
{
    const LookupKind kind = tipo == QLatin1String("S") ? LookupKind::Sequence : LookupKind::Lot;
    return MontaSqlPesquisa(backend, kind, scope, lote, sequencia);
}

} // namespace recall::reports

namespace recall::reports {

namespace {

// Runs one statement of the window on the session's connection; the
// statement object lives only for this call.
QSqlQuery runStatement(const session::GlobalLibrary &library, const QString &text, const QString &what)
{
    QSqlQuery q(library.connection());
    q.setForwardOnly(true);
    if (!q.exec(text))
        throw session::SessionError(
            QStringLiteral("%1: %2").arg(what, session::failureLine(library.connection(), q.lastError())),
            session::statementEnd(library.connection(), q.lastError()));
    return q;
}

// A lot (with its sequence, when one is given) the report prints rows for
// under the scope's company and dates. The lookup lists a lot through its
// purchase order's company, while the report takes some records through
// the slaughter record's company: a lot whose order has another company or
// none still prints rows, and what the report prints can be asked for alone.
RecallLookupMatch printedByReport(const session::GlobalLibrary &library, LookupKind kind,
                                  const RecallLookupScope &scope, double lote, double sequencia)
{
    if (!scope.dataInicial.isValid() || !scope.dataFinal.isValid() || scope.dataFinal < scope.dataInicial)
        return {};
    RecallParameters p;
    p.codigoEmpresa = double(scope.empresa);
    p.dataInicial = scope.dataInicial;
    p.dataFinal = scope.dataFinal;
    // Which rows print does not depend on the base date: only their figures do.
    p.dataBase = scope.dataBase.isValid() ? scope.dataBase : scope.dataFinal;
    p.numeroLote = lote;
    p.sequenciaAbate = sequencia;
    // With every company, a row of a company the user may see: the lookup
    // lists no other. Read first: the connection reads one statement at a time.
    QList<qint64> visible;
    if (scope.empresa == 0)
        for (const RecallCompany &c : loadCompanyList(library))
            if (c.codigo != 0)
                visible << c.codigo;
    const QSqlDatabase db = library.connection();
    RecallQuery report;
    report.setParameters(p);
    report.open(db, library.backend());
    RecallLookupMatch m;
    while (!m.found && report.next()) {
        const QVariant empresa = report.value(columnIndex(RecallColumn::CodigoEmpresa));
        if (scope.empresa == 0 && (empresa.isNull() || !visible.contains(qint64(empresa.toDouble()))))
            continue;
        m.found = true;
        m.dataAbate = valuetext::asDateTime(report.value(columnIndex(RecallColumn::DataAbate)));
    }
    report.close();
    if (!m.found)
        return {};
    m.sequencia = kind == LookupKind::Sequence ? sequencia : 0;
    const session::Backend &backend = library.backend();
    const std::unique_ptr<session::RowCursor> c = backend.openCursor(
        db, RecallQuery::namedStatement(backend, u"recall_lote_descricao"),
        {{QStringLiteral(":lote"), qint64(lote)}});
    if (c->next())
        m.descricao = c->value(0).toString();
    return m;
}

RecallLookupMatch find(const session::GlobalLibrary &library, LookupKind kind, const RecallLookupScope &scope,
                       double lote, double sequencia)
{
    const bool bySequence = kind == LookupKind::Sequence;
    QSqlQuery q = runStatement(library, MontaSqlPesquisa(library.backend(), kind, scope, lote, sequencia),
                               bySequence ? QStringLiteral("Falha ao consultar a sequência de abate")
                                          : QStringLiteral("Falha ao consultar o lote"));
    const int keyColumn = bySequence ? 2 : 0;
    const double key = bySequence ? sequencia : lote;
    const int dateColumn = bySequence ? 3 : 2;
    while (q.next()) {
        if (q.value(keyColumn).toDouble() != key)
            continue;
        RecallLookupMatch m;
        m.found = true;
        m.sequencia = bySequence ? q.value(2).toDouble() : 0;
        m.dataAbate = session::Backend::toDateTime(q.value(dateColumn));
        m.descricao = q.value(dateColumn + 1).toString();
        return m;
    }
    q.finish();
    return printedByReport(library, kind, scope, lote, sequencia);
}

} // namespace

QList<RecallCompany> loadCompanyList(const session::GlobalLibrary &library)
{
    QSqlQuery q = runStatement(library, RecallQuery::namedStatement(library.backend(), u"q_empresa"),
                               QStringLiteral("Falha ao consultar as empresas"));
    QList<RecallCompany> companies;
    while (q.next())
        companies.append({q.value(0).toLongLong(), companyListText(q.value(0).toLongLong(), q.value(1).toString())});
    companies.append({0, QStringLiteral("<Todas>")});
    // By the listed text, byte by byte as the servers' binary order has it.
    std::stable_sort(companies.begin(), companies.end(), [](const RecallCompany &a, const RecallCompany &b) {
        return a.razaoSocial.toUtf8() < b.razaoSocial.toUtf8();
    });
    return companies;
}

RecallLookupMatch findLot(const session::GlobalLibrary &library, const RecallLookupScope &scope, double lote,
                          double sequencia)
{
    return find(library, LookupKind::Lot, scope, lote, sequencia);
}

RecallLookupMatch findSequence(const session::GlobalLibrary &library, const RecallLookupScope &scope, double lote,
                               double sequencia)
{
    return find(library, LookupKind::Sequence, scope, lote, sequencia);
}

} // namespace recall::reports
