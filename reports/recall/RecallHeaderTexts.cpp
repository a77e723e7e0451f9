#include "RecallHeaderTexts.h"
#include "session/Backend.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace recall::reports {

using session::SessionError;

namespace {

QString numberText(double v) { return QString::number(v, 'g', 15); }

// Runs the backend's named one-row lookup with bound values; an empty
// variant when no row.
QVariant lookup(const session::GlobalLibrary &library, QStringView statement,
                const QList<std::pair<QString, QVariant>> &binds, const QString &what)
{
    const QString text = library.backend().statement(statement);
    QSqlQuery q(library.connection());
    q.setForwardOnly(true);
    if (!q.prepare(text))
        throw SessionError(QStringLiteral("%1: %2").arg(what, q.lastError().text()));
    for (const auto &[name, value] : binds)
        q.bindValue(name, value);
    if (!q.exec())
        throw SessionError(QStringLiteral("%1: %2").arg(what, q.lastError().text()));
    return q.next() ? q.value(0) : QVariant();
}

} // namespace

QString companyListText(qint64 code, const QString &razaoSocial)
{
    // to_char(n, '09'): sign position, then at least two digits; a number
    // too wide for the mask prints as hashes.
    QString digits;
    if (code > 99 || code < -99)
        digits = QStringLiteral("###");
    else
        digits = (code < 0 ? QStringLiteral("-") : QStringLiteral(" "))
                 + QStringLiteral("%1").arg(std::llabs(code), 2, 10, QLatin1Char('0'));
    return QStringLiteral("(%1) %2").arg(digits, razaoSocial);
}

RecallHeaderTexts loadHeaderTexts(const session::GlobalLibrary &library, double empresa, double lote, double sequencia)
{
    RecallHeaderTexts t;

    if (empresa == 0) {
        t.empresa = QStringLiteral("0 - <Todas>");
    } else {
        const QVariant name = lookup(library, u"recall_company_name", {{QStringLiteral(":c"), empresa}},
                                     QStringLiteral("Falha ao consultar a empresa"));
        if (!name.isValid())
            throw SessionError(QStringLiteral("--empresa: a empresa %1 não existe ou o usuário não pode vê-la.")
                                   .arg(numberText(empresa)));
        t.empresa = numberText(empresa) + QStringLiteral(" - ")
                    + companyListText(qint64(std::llround(empresa)), name.toString());
    }

    if (lote == 0) {
        t.lote = QStringLiteral("0 - <Todos>");
    } else {
        const QVariant desc = lookup(library, u"recall_lot_description", {{QStringLiteral(":l"), lote}},
                                     QStringLiteral("Falha ao consultar o lote"));
        if (!desc.isValid())
            throw SessionError(QStringLiteral("--lote: Lote não encontrado! (%1)").arg(numberText(lote)));
        t.lote = numberText(lote) + QStringLiteral(" - ") + desc.toString();
    }

    if (sequencia == 0) {
        t.sequencia = QStringLiteral("0 - <Todas>");
    } else if (lote == 0) {
        // As in the report window: a sequence belongs to a lot.
        throw SessionError(QStringLiteral("--sequencia: ATENÇÃO! É necessário informar o Lote primeiro."));
    } else {
        const QVariant day = lookup(library, u"recall_sequence_first_day",
                                    {{QStringLiteral(":l"), lote}, {QStringLiteral(":s"), sequencia}},
                                    QStringLiteral("Falha ao consultar a sequência"));
        const QDateTime when = session::Backend::toDateTime(day);
        if (!when.isValid())
            throw SessionError(QStringLiteral("--sequencia: Lote/Sequência não encontrados! (lote %1, sequência %2)")
                                   .arg(numberText(lote), numberText(sequencia)));
        t.sequencia = numberText(sequencia) + QStringLiteral(" - ") + when.toString(QStringLiteral("dd/MM/yyyy"));
    }
    return t;
}

} // namespace recall::reports
