/*
 * Turns the command line of recall-trace into checked arguments and builds its usage text, both
 * with the help of the kOutputs table. The parser hands the list to readOptions with two
 * callbacks, one that says which option names are known and one that stores each value. Rules that
 * span several options are checked afterwards, in order: required report options, at least one lot
 * or name, the report's own field checks, and at least one output. A broken rule found here throws
 * RecallUsageError.
 */
#include "TraceArguments.h"
#include <algorithm>

namespace recall::tools {

using trace::TraceOutputKind;

namespace {

struct OutputOption {
    TraceOutputKind kind;
    const char *option; // without dashes
    const char *help;
};

// Row order is the order of the usage text and of the message for a missing output. Continuation
// lines start with 17 spaces, the two-space indent plus the 15-wide option column of
// recallTraceUsage().
constexpr OutputOption kOutputs[] = {
    {TraceOutputKind::Xlsx, "xlsx",
     "planilha (XLSX): uma aba \"Parâmetros\" e uma aba por seção, com títulos\n"
     "                 fixos e filtro, células tipadas e a linha \"Total\""},
    {TraceOutputKind::Csv, "csv",
     "um arquivo CSV só: a primeira coluna \"Seção\" diz a seção de cada linha;\n"
     "                 as demais são os títulos de todas as seções, cada um uma vez\n"
     "                 (UTF-8, vírgulas, datas AAAA-MM-DD, números com ponto; sem totais)"},
    {TraceOutputKind::Pdf, "pdf", "PDF paginado (A4 paisagem) com o cabeçalho do relatório"},
};

// Matches the whole name with its dashes; the pointer leads into the static table, and null means
// it is not an output option.
const OutputOption *findOutput(const QString &name)
{
    for (const OutputOption &o : kOutputs)
        if (name == QStringLiteral("--") + QLatin1String(o.option))
            return &o;
    return nullptr;
}

} // namespace

// A kind without a row gives an empty string.
QString traceOutputOption(TraceOutputKind kind)
{
    for (const OutputOption &o : kOutputs)
        if (o.kind == kind)
            return QStringLiteral("--") + QLatin1String(o.option);
    return {};
}

// No session is open yet, so the field check passes 0 as the company; it looks at the first lot
// only, or at 0 when just names were given.
RecallTraceArguments parseRecallTraceArguments(const QByteArrayList &args)
{
    RecallTraceArguments a;
    // The first callback answers true for an option that may be repeated, false for the other
    // known ones, and nothing for an unknown name.
    const ReadOptions read = readOptions(
        args,
        [](const QString &name) -> std::optional<bool> {
            if (name == QLatin1String("--lote") || name == QLatin1String("--pecuarista")
                || name == QLatin1String("--propriedade"))
                return true; // one per lot or name
            if (isReportOption(name) || findOutput(name))
                return false;
            return std::nullopt;
        },
        [&a](const GivenOption &given) {
            if (const OutputOption *output = findOutput(given.name)) {
                // The path keeps its raw bytes, since a file name need not be valid text in the
                // current encoding.
                a.outputs.append({output->kind, given.raw});
            } else if (given.name == QLatin1String("--pecuarista") || given.name == QLatin1String("--propriedade")) {
                // Only the test trims; the name is stored as given.
                if (given.value.trimmed().isEmpty())
                    throw RecallUsageError(given.name + QStringLiteral(": informe um nome"));
                (given.name == QLatin1String("--pecuarista") ? a.pecuaristas : a.propriedades) << given.value;
            } else if (given.name == QLatin1String("--lote")) {
                // The parser is shared with the sequence number and returns a double; the lot is
                // kept as qint64 and turned back by ask().
                const double lot = parseLotOrSequence(given.name, reports::RecallField::Lote, given.value);
                // 0 is "every lot" to the report; a trace names its lots.
                if (lot == 0)
                    throw RecallUsageError(
                        QStringLiteral("--lote: 0 não é um lote; informe o identificador de um lote de abate"));
                // A linear search keeps command-line order: 7, 3, 7 is stored as 7, 3.
                if (std::find(a.lotes.begin(), a.lotes.end(), qint64(lot)) == a.lotes.end())
                    a.lotes.push_back(qint64(lot));
            } else {
                readReportOption(given, a);
            }
        });
    // Help skips the checks below, so --help works without the required options.
    if (read.help) {
        a.help = true;
        return a;
    }
    requireReportOptions(read.seen);
    if (a.lotes.empty() && a.pecuaristas.isEmpty() && a.propriedades.isEmpty())
        throw RecallUsageError(QStringLiteral("--lote: informe ao menos um lote de abate a rastrear (ou --pecuarista, "
                                              "--propriedade)"));
    // What needs no database is refused before anything is read or written.
    if (const auto problem = reports::checkRecallFields(a.ask(0, a.lotes.empty() ? 0 : a.lotes.front())))
        throw RecallUsageError(optionOf(problem->field) + QStringLiteral(": ") + problem->message);
    // With the three rows of the table the message lists "--xlsx ou --csv ou --pdf".
    if (a.outputs.isEmpty()) {
        QStringList names;
        for (const OutputOption &o : kOutputs)
            names << traceOutputOption(o.kind);
        throw RecallUsageError(
            QStringLiteral("nenhuma saída pedida: informe %1").arg(names.join(QStringLiteral(" ou "))));
    }
    return a;
}

QString recallTraceUsage()
{
    QString outputs;
    QString help;
    for (const OutputOption &o : kOutputs) {
        const QString option = traceOutputOption(o.kind);
        // Builds up " [--xlsx SAIDA] [--csv SAIDA] [--pdf SAIDA]", which ends the synopsis.
        outputs += QStringLiteral(" [%1 SAIDA]").arg(option);
        help += QStringLiteral("  %1%2\n").arg(option, -15).arg(QString::fromUtf8(o.help));
    }
    // Only this first literal goes through arg(outputs); the pieces added after it are appended as
    // they are, so a percent sign in them is left alone.
    return QStringLiteral("Uso: recall-trace --settings ARQUIVO [--empresa N] --data-inicial DD/MM/AAAA\n"
                          "                  --data-final DD/MM/AAAA --data-base DD/MM/AAAA\n"
                          "                  [--lote N ...] [--pecuarista NOME ...] [--propriedade NOME ...]\n"
                          "                  [--sequencia N] [--agrupamento 0|1]%1\n"
                          "\n"
                          "Rastreia lotes de abate sem janelas: para cada lote, sob os parâmetros do relatório\n"
                          "R210, a origem (um passo atrás), os animais, os quartos e lotes de entrada, os itens\n"
                          "de pedido (um passo à frente), as etiquetas, a conferência com os números do\n"
                          "relatório e as inconsistências encontradas.\n")
               .arg(outputs)
           + reportOptionsHelp()
           + QStringLiteral("  --lote         identificador de um lote de abate (ID_LOTE_ABATE) a rastrear;\n"
                            "                 repita a opção para vários lotes (um lote repetido conta uma vez);\n"
                            "                 cada um deve ter registros de abate da empresa nas datas informadas\n"
                            "  --pecuarista   nome do pecuarista: rastreia os lotes dele na empresa e nas datas\n"
                            "                 (os que a pesquisa de lotes da janela lista); repetível\n"
                            "  --propriedade  nome da propriedade rural: os lotes dela (de todos os pecuaristas\n"
                            "                 que têm propriedade com esse nome); repetível. Com --pecuarista,\n"
                            "                 a propriedade desse pecuarista. Nomes comparados sem diferença de\n"
                            "                 maiúsculas, acentos e espaços nas pontas; um nome sem lote é\n"
                            "                 recusado (saída 2) com os nomes mais próximos\n")
           + sequenceOptionsHelp() + help + QStringLiteral("\n") + outputRulesHelp()
           + QStringLiteral("Quando a conferência não fecha com o relatório ou há inconsistências listadas, uma\n"
                            "linha no erro padrão avisa (saída 0: os arquivos trazem os detalhes).\n"
                            "Saída: 0 concluído, 1 erro do banco de dados ou da gravação, 2 argumentos inválidos.\n");
}

} // namespace recall::tools
