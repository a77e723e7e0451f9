/*
 * Reads the command line into RecallReportArguments and builds the usage text. Both walk the table
 * of output kinds, so a new row there is accepted and documented without a change here. Parsing
 * collects the options first, then checks required options, field values and the presence of an
 * output, in that order.
 */
#include "RecallReportArguments.h"

namespace recall::tools {

namespace {

const OutputKindInfo *findOutput(const QString &name)
{
    for (const OutputKindInfo &k : outputKinds())
        if (name == outputOption(k.kind))
            return &k;
    return nullptr;
}

} // namespace

RecallReportArguments parseRecallReportArguments(const QByteArrayList &args)
{
    RecallReportArguments a;
    // The outputs' options come from the table of output kinds.
    const ReadOptions read = readOptions(
        args,
        [](const QString &name) -> std::optional<bool> {
            // False still means a known option; only the empty optional marks the name as unknown.
            if (isReportOption(name) || name == QLatin1String("--lote") || findOutput(name))
                return false;
            return std::nullopt;
        },
        [&a](const GivenOption &given) {
            // Order matters: the run matches each entry to its staged file by index.
            if (const OutputKindInfo *output = findOutput(given.name))
                a.outputs.append({output->kind, given.raw});
            else if (given.name == QLatin1String("--lote"))
                a.lote = parseLotOrSequence(given.name, reports::RecallField::Lote, given.value);
            else
                readReportOption(given, a);
        });
    // Help returns before the checks, so --help works without the required options; the other
    // fields are then unchecked.
    if (read.help) {
        a.help = true;
        return a;
    }
    // No session is open yet, so the field check below passes 0 as the session's company.
    requireReportOptions(read.seen);
    // What needs no database is refused before anything is read or written.
    if (const auto problem = reports::checkRecallFields(a.ask(0)))
        throw RecallUsageError(optionOf(problem->field) + QStringLiteral(": ") + problem->message);
    if (a.outputs.isEmpty()) {
        QStringList names;
        for (const OutputKindInfo &k : outputKinds())
            names << outputOption(k.kind);
        throw RecallUsageError(
            QStringLiteral("nenhuma saída pedida: informe %1").arg(names.join(QStringLiteral(" ou "))));
    }
    return a;
}

QString recallReportUsage()
{
    QString outputs;
    QString help;
    for (const OutputKindInfo &k : outputKinds()) {
        const QString option = outputOption(k.kind);
        outputs += QStringLiteral(" [%1 SAIDA]").arg(option);
        // The width of -15 pads on the right: "--csv" gets ten spaces, which lines its help up
        // with the --lote line below.
        help += QStringLiteral("  %1%2\n").arg(option, -15).arg(QString::fromUtf8(k.help));
    }
    return QStringLiteral("Uso: recall-report --settings ARQUIVO [--empresa N] --data-inicial DD/MM/AAAA\n"
                          "                   --data-final DD/MM/AAAA --data-base DD/MM/AAAA [--lote N]\n"
                          "                   [--sequencia N] [--agrupamento 0|1]%1\n"
                          "\n"
                          "Gera o R210 - Relatório Recall Unificado sem janelas.\n")
               .arg(outputs)
           + reportOptionsHelp()
           + QStringLiteral("  --lote         identificador do lote de abate; 0 = todos (padrão)\n") + sequenceOptionsHelp()
           + help + QStringLiteral("\n") + outputRulesHelp()
           + QStringLiteral("Saída: 0 concluído, 1 erro do banco de dados ou da gravação, 2 argumentos inválidos.\n");
}

} // namespace recall::tools
