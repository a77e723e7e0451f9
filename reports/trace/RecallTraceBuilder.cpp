#include "RecallTraceBuilder.h"
#include "TraceColumns.h"
#include "TraceRecords.h"
#include "reports/recall/RecallAggregation.h"
#include "reports/recall/RecallContribution.h"
#include "reports/recall/RecallQuery.h"
#include "reports/recall/RecallRowOrder.h"
#include "session/Backend.h"
#include "session/RowCursor.h"
#include "session/ServerConnection.h"
#include "session/SessionError.h"
#include "values/ValueText.h"
#include <QHash>
#include <QSqlError>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace recall::trace {

using reports::RecallColumn;
using reports::RecallContribution;
using reports::RecallParameters;
using reports::RecallRecordKind;
using reports::RecallRowKey;
using reports::RecallSums;

namespace {

// A failure of one of the trace's own statements, as the report's own are
// made: the session's words for a stop or the time limit, else the
// database's line.
reports::RecallStatementError traceFailure(const QSqlDatabase &db, const session::SessionError &e)
{
    const QSqlError error(QString(), e.message(), QSqlError::StatementError);
    return reports::RecallQuery::failure(QStringLiteral("Falha ao executar a consulta do rastreamento"),
                                         session::statementEnd(db, error), session::failureLine(db, error));
}

// A failure while tracing (`lot`, 0 before the first), in the trace's words
// whichever statement failed, the trace's or the report's it reuses: a
// stop, the time limit or a server that does not answer as the session
// says them; a lost server said as such; the database's own text only as
// the detail.
session::SessionError traceError(const QSqlDatabase &db, const session::SessionError &e, qint64 lot)
{
    if (e.end() != session::StatementEnd::Failed && e.end() != session::StatementEnd::Done)
        return e;
    const auto *statement = dynamic_cast<const reports::RecallStatementError *>(&e);
    const QString what = lot ? QStringLiteral("Falha ao executar a consulta do rastreamento (lote %1)").arg(lot)
                             : QStringLiteral("Falha ao executar a consulta do rastreamento");
    QString detail = statement ? statement->line() : e.message();
    QString clientLine;
    if (session::serverConnectionLost(db, &clientLine)) {
        // A connection the driver closed leaves the statement no text of
        // its own: the client library's then.
        if (detail.trimmed().isEmpty())
            detail = clientLine;
        QString text = QStringLiteral("%1: a conexão com o servidor foi perdida (o servidor parou ou a rede caiu) e o "
                                      "rastreamento não foi concluído.")
                           .arg(what);
        if (!detail.trimmed().isEmpty())
            text += QStringLiteral(" Detalhe do servidor: %1").arg(detail);
        return session::SessionError(text, session::StatementEnd::Failed);
    }
    if (statement)
        return session::SessionError(QStringLiteral("%1: %2").arg(what, detail), session::StatementEnd::Failed);
    return e;
}

void throwIfStopped(const std::stop_token &stop)
{
    if (stop.stop_requested())
        throw session::SessionError(session::StatementLimit::cancelledText(), session::StatementEnd::Cancelled);
}

// The report rows' key as an ordered map's key: the report's own order.
struct KeyBefore {
    bool operator()(const RecallRowKey &a, const RecallRowKey &b) const { return reports::recallRowBefore(a, b); }
};

// Two figures agree when both are missing or both round to the same
// millionth (every figure is rounded so on both sides).
bool sameFigure(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return std::fabs(a.toDouble() - b.toDouble()) < 5e-7;
}

QVariant optional(const std::optional<double> &v) { return v ? QVariant(*v) : QVariant(); }

// A row's two weight balances, from the listed records' sums, and the
// records that make each differ: slaughtered = whole + produced halves, and
// produced = deboned + shipped + in stock − loss (the stock is what is left,
// so a stock below zero is where it fails: the quarterings of the base day
// after its midnight, or a shortfall).
QString balances(const RecallSums &sums, const QStringList &slaughter,
                 const LotRecords::QuarteredAfterMidnight &late)
{
    auto kg = [&](RecallColumn c) { return sums.figure(c).value_or(0); };
    const double abate = kg(RecallColumn::PesoAbate), inteiras = kg(RecallColumn::PesoNaoQuarteado),
                 produzidos = kg(RecallColumn::PesoAbateQuarteado), saldo = kg(RecallColumn::SaldoPesoQuartos);
    const double diferenca = abate - inteiras - produzidos;
    QString first = QStringLiteral("Carcaças %1 kg = inteiras %2 + produzidos %3")
                        .arg(weightText(abate), weightText(inteiras), weightText(produzidos));
    if (std::fabs(diferenca) >= 0.005)
        first += QStringLiteral(" %1 %2 kg: %3")
                     .arg(diferenca < 0 ? QStringLiteral("−") : QStringLiteral("+"), weightText(std::fabs(diferenca)),
                          slaughter.isEmpty() ? QStringLiteral("sem registro que a explique")
                                              : slaughter.join(QStringLiteral("; ")));
    QString second = QStringLiteral("Produzidos %1 kg = desossados %2 + expedidos %3 + saldo %4 − quebra %5")
                         .arg(weightText(produzidos), weightText(kg(RecallColumn::PesoDesossa)),
                              weightText(kg(RecallColumn::PesoExpedido)), weightText(saldo),
                              weightText(kg(RecallColumn::PesoQuebra)));
    if (saldo < -0.0005)
        second += late.quarterings.isEmpty()
                      ? QStringLiteral(": saldo abaixo de zero, mais desossado ou expedido que quarteado")
                      : QStringLiteral(": saldo abaixo de zero pelo quarteio %1 no dia base após a meia-noite")
                            .arg(late.quarterings.join(QStringLiteral(", ")));
    return first + QStringLiteral(". ") + second;
}

class Builder {
public:
    Builder(const QSqlDatabase &db, const session::Backend &backend, const RecallParameters &p, std::stop_token stop)
        : m_db(db), m_backend(backend), m_p(p), m_stop(std::move(stop))
    {
    }

    void loadSpecies();
    void traceLot(qint64 lot, RecallTrace &out);

private:
    std::unique_ptr<session::RowCursor> open(QStringView name, const session::Bindings &bindings);
    bool next(session::RowCursor &c);
    QVariant day(const QDate &d) const { return m_backend.bindDay(d); }
    session::Bindings rangeOf(qint64 lot) const;
    std::vector<QDate> daysOf(qint64 lot);
    std::vector<QVariantList> reportRows(qint64 lot, const std::vector<QDate> &days);
    QString speciesName(double id) const { return m_species.value(qint64(id)); }
    QHash<qint64, QString> speciesNames() const { return m_species; }

    const QSqlDatabase &m_db;
    const session::Backend &m_backend;
    const RecallParameters &m_p;
    std::stop_token m_stop;
    QHash<qint64, QString> m_species;
};

std::unique_ptr<session::RowCursor> Builder::open(QStringView name, const session::Bindings &bindings)
{
    throwIfStopped(m_stop);
    try {
        const QString text = name == u"recall_especies" ? reports::RecallQuery::namedStatement(m_backend, name)
                                                        : m_backend.statementOf(u"reports/trace", name);
        return m_backend.openCursor(m_db, text, bindings);
    } catch (const session::SessionError &e) {
        throw traceFailure(m_db, e);
    }
}

bool Builder::next(session::RowCursor &c)
{
    throwIfStopped(m_stop);
    try {
        return c.next();
    } catch (const session::SessionError &e) {
        throw traceFailure(m_db, e);
    }
}

void Builder::loadSpecies()
{
    const auto c = open(u"recall_especies", {});
    while (next(*c))
        m_species.insert(c->integer(0), c->value(1).toString());
}

session::Bindings Builder::rangeOf(qint64 lot) const
{
    return {{QStringLiteral(":lote"), lot},
            {QStringLiteral(":data_inicial"), day(m_p.dataInicial)},
            {QStringLiteral(":data_final"), day(m_p.dataFinal)},
            {QStringLiteral(":sequencia_abate"), qint64(m_p.sequenciaAbate)}};
}

std::vector<QDate> Builder::daysOf(qint64 lot)
{
    std::set<QDate> days;
    const auto c = open(u"trace_dias", rangeOf(lot));
    while (next(*c))
        if (const QDateTime d = c->dateTime(0); d.isValid())
            days.insert(d.date());
    return {days.begin(), days.end()};
}

// The report's own rows for the lot, as the report reads them on this
// backend: over the lot's days only, which hold every row of the lot (a
// row's key holds its day). A range ends at the midnight after its last day,
// so rows of that midnight's day are left out.
std::vector<QVariantList> Builder::reportRows(qint64 lot, const std::vector<QDate> &days)
{
    std::vector<QVariantList> rows;
    if (days.empty())
        return rows;
    RecallParameters p = m_p;
    p.numeroLote = double(lot);
    p.dataInicial = days.front();
    p.dataFinal = std::min(days.back().addDays(1), m_p.dataFinal);
    reports::RecallQuery q;
    q.setParameters(p);
    q.setParts(1);
    q.open(m_db, m_backend, m_stop);
    const std::set<QDate> wanted(days.begin(), days.end());
    while (q.next()) {
        QVariantList row = q.row();
        const QVariant d = row[reports::columnIndex(RecallColumn::DataAbate)];
        if (d.isNull() || wanted.count(d.toDateTime().date()))
            rows.push_back(std::move(row));
    }
    return rows;
}

void Builder::traceLot(qint64 lot, RecallTrace &out)
{
    const std::vector<QDate> days = daysOf(lot);

    // What each record adds to the report, read by the report's own pass.
    // Where the report sums its rows in the program, that pass is the
    // report itself: its rows are the report's rows of these days, and the
    // records are not read a second time for them. A server's come from the
    // report's statement.
    std::vector<RecallContribution> listing;
    std::vector<QVariantList> report;
    const bool summedHere = reports::RecallQuery().sourceFor(m_backend) == reports::RecallQuery::Source::Program;
    if (!days.empty()) {
        RecallParameters p = m_p;
        p.numeroLote = double(lot);
        reports::RecallAggregation::Reading reading;
        reading.days = days;
        reading.listing = &listing;
        const reports::RecallAggregation summed = reports::RecallAggregation::run(m_db, m_backend, p, reading, m_stop);
        for (int r = 0; summedHere && r < summed.rowCount(); ++r) {
            QVariantList row;
            row.reserve(reports::RecallAggregation::kColumnCount);
            for (int c = 0; c < reports::RecallAggregation::kColumnCount; ++c)
                row << summed.value(r, c);
            report.push_back(std::move(row));
        }
    }
    if (!summedHere)
        report = reportRows(lot, days);

    LotRecords records(lot, m_p, speciesNames());
    {
        const auto c = open(u"trace_origem", {{QStringLiteral(":lote"), lot}});
        if (next(*c))
            records.readOrigin(*c);
    }
    {
        const auto c = open(u"trace_registros", rangeOf(lot));
        while (next(*c))
            records.readRecordRow(*c);
    }
    records.setDays(days);
    records.setContributions(listing);
    records.appendTo(out);

    // Conferência: the report's row beside the sums of its listed records.
    struct Line {
        const QVariantList *row = nullptr;
        RecallSums sums;
        bool weighed = false; // labels of weighed carcasses in the row
        double halvesWeighed = 0; // the halves their heads have, as the report weighs the species
    };
    std::map<RecallRowKey, Line, KeyBefore> keys;
    for (const QVariantList &row : report)
        keys[RecallRowKey::of(row)].row = &row;
    for (const RecallContribution &c : listing) {
        Line &l = keys[c.key];
        l.sums.add(c);
        if (c.kind == RecallRecordKind::WeighedCarcass) {
            l.weighed = true;
            l.halvesWeighed += c.measures[size_t(reports::RecallMeasure::QtdeCabecas)].value_or(0) * c.halvesPerHead;
        }
    }
    TraceSection &check = out.sections[size_t(TraceSectionId::Conferencia)];
    TraceSection &odd = out.sections[size_t(TraceSectionId::Inconsistencias)];
    for (const auto &[key, line] : keys) {
        const QVariantList *row = line.row;
        const RecallSums &sums = line.sums;
        QVariantList cells{lot,
                           key.empresa ? QVariant(qint64(*key.empresa)) : QVariant(),
                           key.day.isValid() ? QVariant(key.day) : QVariant(),
                           key.lote ? QVariant(qint64(*key.lote)) : QVariant(),
                           key.sequencia ? QVariant(qint64(*key.sequencia)) : QVariant(),
                           key.especie ? QVariant(speciesName(*key.especie)) : QVariant()};
        bool equal = true;
        for (const CheckedFigure &figure : checkedFigures()) {
            const RecallColumn column = figure.column;
            const QVariant reported = row ? (*row)[reports::columnIndex(column)] : QVariant();
            const QVariant summed = optional(sums.figure(column));
            equal = equal && row && sameFigure(reported, summed);
            cells << (reported.isNull() ? QVariant() : QVariant(reported.toDouble())) << summed;
        }
        cells << balances(sums, records.slaughterDifference(key), records.quarteredAfterMidnight(key))
              << (equal ? QStringLiteral("Sim") : QStringLiteral("Não"));
        check.rows.push_back(cells);

        const QString where = QStringLiteral("Dia %1, lote %2, espécie %3")
                                  .arg(rowDayText(key.day), key.lote ? QString::number(qint64(*key.lote)) : QString(),
                                       key.especie ? speciesName(*key.especie) : QString());
        // A stock below zero: more deboned or shipped than quartered. Halves
        // quartered on the base day after its midnight count as whole while
        // the entry lots made from them already count as produced: that
        // part is the base day's two cut-offs, not a shortfall.
        const std::optional<double> count = sums.figure(RecallColumn::SaldoQtdeQuartos);
        const std::optional<double> weight = sums.figure(RecallColumn::SaldoPesoQuartos);
        if ((count && *count < 0) || (weight && *weight < -0.0005)) {
            const LotRecords::QuarteredAfterMidnight late = records.quarteredAfterMidnight(key);
            const double c = count.value_or(0), w = weight.value_or(0);
            // The stock without what those entry lots take out of it.
            const double restCount = c - late.made.figure(RecallColumn::SaldoQtdeQuartos).value_or(0);
            const double restWeight = w - late.made.figure(RecallColumn::SaldoPesoQuartos).value_or(0);
            const QString stock = QStringLiteral("saldo de %1 quartos e %2 kg")
                                      .arg(QString::number(c, 'f', 0), weightText(w));
            const QString lateText =
                QStringLiteral("quarteio %1 no dia base após a meia-noite: seus lotes de entrada já contam como "
                               "expedidos ou desossados, suas bandas ainda como inteiras")
                    .arg(late.quarterings.join(QStringLiteral(", ")));
            if (!late.quarterings.isEmpty() && restCount >= 0 && restWeight >= -0.0005)
                odd.rows.push_back({QStringLiteral("Saldo abaixo de zero pelo corte do dia base"),
                                    QStringLiteral("Linha do relatório"), QVariant(), lot,
                                    QStringLiteral("%1: %2; %3").arg(where, stock, lateText)});
            else if (!late.quarterings.isEmpty())
                odd.rows.push_back({QStringLiteral("Saldo de quartos abaixo de zero"),
                                    QStringLiteral("Linha do relatório"), QVariant(), lot,
                                    QStringLiteral("%1: %2, em parte pelo corte do dia base (%3); sem ele, %4 quartos e %5 kg")
                                        .arg(where, stock, lateText, QString::number(restCount, 'f', 0),
                                             weightText(restWeight))});
            else
                odd.rows.push_back({QStringLiteral("Saldo de quartos abaixo de zero"),
                                    QStringLiteral("Linha do relatório"), QVariant(), lot,
                                    QStringLiteral("%1: %2").arg(where, stock)});
        }
        // Halves, quartered or whole, beyond those of the heads weighed: two
        // per head of a band-weighed species, one of a single-weighed one.
        const double halves = sums.figure(RecallColumn::QtdeAbateQuarteado).value_or(0)
                              + sums.figure(RecallColumn::QuantidadeNaoQuarteado).value_or(0);
        if (line.weighed && halves > line.halvesWeighed + 1e-9)
            odd.rows.push_back({QStringLiteral("Mais bandas que carcaças"), QStringLiteral("Linha do relatório"),
                                QVariant(), lot,
                                QStringLiteral("%1: %2 bandas para %3 peças de carcaça pesadas, que têm %4 bandas")
                                    .arg(where, QString::number(halves, 'f', 0),
                                         QString::number(sums.figure(RecallColumn::QtdeAbate).value_or(0), 'f', 0),
                                         QString::number(line.halvesWeighed, 'f', 0))});
    }
}

} // namespace

RecallTrace buildRecallTrace(const QSqlDatabase &db, const session::Backend &backend,
                             const reports::RecallParameters &parameters, const reports::RecallHeaderTexts &header,
                             const std::vector<qint64> &lots, std::stop_token stop, const TraceProgress &progress)
{
    RecallTrace t;
    t.parameters = parameters;
    t.parameters.numeroLote = lots.size() == 1 ? double(lots.front()) : 0;
    t.lots = lots;
    t.header = header;
    for (TraceSectionId id : {TraceSectionId::Origem, TraceSectionId::Animais, TraceSectionId::Quartos,
                              TraceSectionId::ItensPedido, TraceSectionId::Etiquetas, TraceSectionId::Conferencia,
                              TraceSectionId::Inconsistencias})
        t.sections.push_back(emptySection(id));

    // Every statement of the trace reads the data as it is now.
    throwIfStopped(stop);
    qint64 tracing = 0;
    try {
        const std::unique_ptr<session::ReadTransaction> state = backend.beginRead(db);
        Builder builder(db, backend, parameters, stop);
        builder.loadSpecies();
        int done = 0;
        for (qint64 lot : lots) {
            tracing = lot;
            builder.traceLot(lot, t);
            tracing = 0;
            if (progress)
                progress(++done, int(lots.size()));
        }
    } catch (const session::SessionError &e) {
        throw traceError(db, e, tracing);
    }
    mergeOrderItems(t);
    return t;
}

} // namespace recall::trace
