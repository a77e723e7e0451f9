/*
 * Turns the typed fields of a recall request into checked query parameters and page-header texts,
 * then hands them to the report. checkRecallFields() needs no database and runs first;
 * validateRecallRequest() relies on its result, reads the same date texts again and goes on to
 * look up company, lot and sequence. The first refusal ends the checking and carries the field it
 * concerns. configureRecallReport() passes an accepted request on without checking it again.
 */
#include "RecallRequest.h"
#include "values/ValueText.h"
#include "RecallReport.h"
#include "reports/recall/RecallLookupStatement.h"
#include "session/GlobalLibrary.h"
#include <algorithm>
#include <cmath>

namespace recall::reports {

namespace {

// A date field's text: no digits at all is an empty field.
struct DateText {
    bool empty = true;
    QDate date; // invalid for a text that is no date
};

DateText readDate(const QString &text)
{
    DateText d;
    // Separators and blanks alone count as nothing typed, so "//" stays empty. "31/02/2026" has
    // digits but gives an invalid date, which lets checkDate() word the two refusals differently.
    for (QChar c : text)
        if (c.isDigit())
            d.empty = false;
    if (!d.empty)
        d.date = QDate::fromString(text, valuetext::shortDateFormat());
    return d;
}

RecallProblem problem(const QString &message, RecallField field) { return {message, field}; }

// The empty and the impossible date of one field, both refused.
std::optional<RecallProblem> checkDate(const QString &text, const DateText &d, const QString &name,
                                       RecallField field)
{
    // An empty field also holds an invalid date, so this test has to come first; otherwise a blank
    // field would be reported as a wrong date.
    if (d.empty)
        return problem(QStringLiteral("ATENÇÃO! É necessário informar a %1. Por favor verifique.").arg(name), field);
    if (!d.date.isValid())
        return problem(QStringLiteral("ATENÇÃO! %1 inválida: %2. Por favor verifique.").arg(name, text.left(40)),
                       field);
    return std::nullopt;
}

QString shownNumber(double value)
{
    // Seventeen significant digits keep the number recognisable in the refusal: 1234567.5 is shown
    // as such, where the default six digits would give 1.23457e+06. Infinities and NaN have no
    // digits to keep and take the plain conversion.
    return std::isfinite(value) ? QString::number(value, 'g', 17) : QStringLiteral("%1").arg(value);
}

} // namespace

QString invalidLotOrSequenceMessage(RecallField field, const QString &shown)
{
    const QString what = field == RecallField::Lote ? QStringLiteral("Lote") : QStringLiteral("Seq. Abate");
    // A text of 31 characters is cut to its first 30 plus the ellipsis; one of exactly 30 is shown
    // whole.
    const QString text = shown.size() > 30 ? shown.left(30) + QStringLiteral("…") : shown;
    return QStringLiteral("ATENÇÃO! %1 inválido: \"%2\". Informe um número inteiro de até 15 dígitos.").arg(what, text);
}

RecallHeaderTexts headerForAll()
{
    return {QStringLiteral("0 - <Todas>"), QStringLiteral("0 - <Todos>"), QStringLiteral("0 - <Todas>")};
}

QString noCompanyMessage() { return QStringLiteral("ATENÇÃO! É necessário informar a Empresa. Por favor verifique."); }

QString lotFirstMessage() { return QStringLiteral("ATENÇÃO! É necessário informar o Lote primeiro."); }

QString lotNotFoundMessage() { return QStringLiteral("Lote não encontrado!"); }

QString sequenceNotFoundMessage() { return QStringLiteral("Lote/Sequência não encontrados!"); }

QString noRecordsText() { return QStringLiteral("Nenhum registro atende aos parâmetros informados."); }

std::optional<RecallProblem> checkRecallFields(const RecallAsk &ask)
{
    const DateText inicial = readDate(ask.dataInicial);
    const DateText final_ = readDate(ask.dataFinal);
    const DateText base = readDate(ask.dataBase);
    if (auto p = checkDate(ask.dataInicial, inicial, QStringLiteral("Data inicial"), RecallField::DataInicial))
        return p;
    if (auto p = checkDate(ask.dataFinal, final_, QStringLiteral("Data final"), RecallField::DataFinal))
        return p;
    // Both dates are known to be valid by now, which the comparison relies on. Equal dates pass,
    // so a range of a single day is accepted.
    if (final_.date < inicial.date)
        return problem(
            QStringLiteral("ATENÇÃO! A Data Inicial deverá ser menor ou igual a Data Final. Por favor verifique."),
            RecallField::DataInicial);
    if (auto p = checkDate(ask.dataBase, base, QStringLiteral("Data Base Produção"), RecallField::DataBase))
        return p;
    if (!ask.empresa)
        return problem(noCompanyMessage(), RecallField::Empresa);
    if (!isLotOrSequence(ask.lote))
        return problem(invalidLotOrSequenceMessage(RecallField::Lote, shownNumber(ask.lote)), RecallField::Lote);
    if (!isLotOrSequence(ask.sequencia))
        return problem(invalidLotOrSequenceMessage(RecallField::Sequencia, shownNumber(ask.sequencia)),
                       RecallField::Sequencia);
    // Zero stands for all, so sequence 5 with lot 0 is refused, while lot 0 with sequence 0
    // passes. validateRecallRequest() counts on this when it looks a sequence up within its lot.
    if (ask.sequencia != 0 && ask.lote == 0)
        return problem(lotFirstMessage(), RecallField::Sequencia);
    return std::nullopt;
}

RecallValidation validateRecallRequest(const session::GlobalLibrary &library, const RecallAsk &ask)
{
    // Everything below depends on this check: the company can be dereferenced and the three dates
    // parse to valid values.
    if (auto p = checkRecallFields(ask))
        return {std::nullopt, p};

    RecallRequest r;
    RecallParameters &p = r.parameters;
    p.codigoEmpresa = double(*ask.empresa);
    p.dataInicial = readDate(ask.dataInicial).date;
    p.dataFinal = readDate(ask.dataFinal).date;
    p.dataBase = readDate(ask.dataBase).date;
    p.quebraSequenciaAbate = ask.agrupamento;
    p.numeroLote = ask.lote;
    p.sequenciaAbate = ask.sequencia;

    const QString dash = QStringLiteral(" - ");
    const QList<RecallCompany> companies = loadCompanyList(library);
    // Code 0 gets no special path: it too must be an entry of the loaded list, or the request is
    // refused like that of an unknown company.
    const auto company = std::find_if(companies.cbegin(), companies.cend(),
                                      [&](const RecallCompany &c) { return c.codigo == *ask.empresa; });
    if (company == companies.cend())
        return {std::nullopt,
                problem(QStringLiteral("ATENÇÃO! A empresa %1 não existe ou o usuário não pode vê-la.").arg(*ask.empresa),
                        RecallField::Empresa)};
    r.header.empresa = QString::number(company->codigo) + dash + company->razaoSocial;
    // The names serve the day headings of a run over all companies. The entry with code 0 is left
    // out because it stands for the whole list, not for one company.
    if (*ask.empresa == 0)
        for (const RecallCompany &c : companies)
            if (c.codigo != 0)
                r.companyNames.insert(c.codigo, c.razaoSocial);

    // Lot and sequence among the records of this company and these dates,
    // as the window's checks and lookups find them.
    const RecallLookupScope scope{*ask.empresa, p.dataInicial, p.dataFinal, p.dataBase};
    if (ask.lote == 0) {
        r.header.lote = headerForAll().lote;
    } else {
        const RecallLookupMatch lot = findLot(library, scope, ask.lote, 0);
        if (!lot.found)
            return {std::nullopt, problem(lotNotFoundMessage(), RecallField::Lote)};
        r.header.lote = lotOrSequenceText(ask.lote) + dash + lot.descricao;
    }
    if (ask.sequencia == 0) {
        r.header.sequencia = headerForAll().sequencia;
    } else {
        // The lot is nonzero and already found here, so a miss concerns the sequence within that
        // lot. The header then shows the slaughter date of the match beside the number.
        const RecallLookupMatch seq = findSequence(library, scope, ask.lote, ask.sequencia);
        if (!seq.found)
            return {std::nullopt, problem(sequenceNotFoundMessage(), RecallField::Sequencia)};
        r.header.sequencia =
            lotOrSequenceText(ask.sequencia) + dash + seq.dataAbate.date().toString(valuetext::shortDateFormat());
    }
    return {r, std::nullopt};
}

void configureRecallReport(RecallReport &report, const RecallRequest &request, const rpt::DataPipeline *rows,
                           std::function<QImage()> logo)
{
    report.setPipeline(rows);
    report.setEmpresa(request.header.empresa);
    report.setLote(request.header.lote);
    report.setSequencia(request.header.sequencia);
    report.setLotFooterVisible(request.lotFooterVisible());
    // Called only for a run over all companies, since the call itself switches the report to
    // headings and groups by company.
    if (request.parameters.codigoEmpresa == 0)
        report.setDayCompanies(request.companyNames);
    report.setLogoProvider(std::move(logo));
    report.report().noRowsStatus = noRecordsText();
    report.report().fileBaseName = recallFileBaseName(request.parameters.dataInicial, request.parameters.dataFinal);
}

} // namespace recall::reports
