#include "RecallReportArguments.h"
#include "session/CompanyCode.h"
#include <QLocale>
#include <QSet>

namespace recall::tools {

namespace {

enum class Kind { File, Company, Number, Date, Grouping };

struct Option {
    const char *name;
    Kind kind;
    bool required;
};

// The outputs' options come from the table of output kinds.
constexpr Option kOptions[] = {
    {"--settings", Kind::File, true},     {"--empresa", Kind::Company, false},
    {"--data-inicial", Kind::Date, true}, {"--data-final", Kind::Date, true},
    {"--data-base", Kind::Date, true},    {"--lote", Kind::Number, false},
    {"--sequencia", Kind::Number, false}, {"--agrupamento", Kind::Grouping, false},
};

const Option *findOption(const QString &name)
{
    for (const Option &o : kOptions)
        if (name == QLatin1String(o.name))
            return &o;
    return nullptr;
}

const OutputKindInfo *findOutput(const QString &name)
{
    for (const OutputKindInfo &k : outputKinds())
        if (name == outputOption(k.kind))
            return &k;
    return nullptr;
}

// A lot or sequence: refused with the window's words, quoting what was given.
double parseLotOrSequence(const QString &option, reports::RecallField field, const QString &text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !reports::isLotOrSequence(v))
        throw RecallUsageError(option + QStringLiteral(": ") + reports::invalidLotOrSequenceMessage(field, text));
    return v;
}

} // namespace

reports::RecallAsk RecallReportArguments::ask(qint64 sessionCompany) const
{
    reports::RecallAsk a;
    a.empresa = empresa.value_or(sessionCompany);
    a.dataInicial = dataInicial;
    a.dataFinal = dataFinal;
    a.dataBase = dataBase;
    a.lote = lote;
    a.sequencia = sequencia;
    a.agrupamento = agrupamento;
    return a;
}

QString optionOf(reports::RecallField field)
{
    using reports::RecallField;
    switch (field) {
    case RecallField::Empresa:
        return QStringLiteral("--empresa");
    case RecallField::DataInicial:
        return QStringLiteral("--data-inicial");
    case RecallField::DataFinal:
        return QStringLiteral("--data-final");
    case RecallField::DataBase:
        return QStringLiteral("--data-base");
    case RecallField::Lote:
        return QStringLiteral("--lote");
    case RecallField::Sequencia:
        return QStringLiteral("--sequencia");
    }
    return {};
}

RecallReportArguments parseRecallReportArguments(const QByteArrayList &rawArgs)
{
    RecallReportArguments a;
    QSet<QString> seen;
    QStringList args;
    for (const QByteArray &raw : rawArgs)
        args << QString::fromLocal8Bit(raw);
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            a.help = true;
            return a;
        }
        QString name = arg;
        QString value;
        QByteArray rawValue; // a path's own bytes
        bool hasValue = false;
        const qsizetype eq = rawArgs.at(i).indexOf('=');
        if (arg.startsWith(QLatin1String("--")) && eq > 0) {
            name = QString::fromLocal8Bit(rawArgs.at(i).left(eq));
            rawValue = rawArgs.at(i).mid(eq + 1);
            value = QString::fromLocal8Bit(rawValue);
            hasValue = true;
        }
        const Option *o = findOption(name);
        const OutputKindInfo *output = o ? nullptr : findOutput(name);
        if (!o && !output) {
            if (arg.startsWith(QLatin1Char('-')))
                throw RecallUsageError(QStringLiteral("%1: opção desconhecida").arg(name));
            throw RecallUsageError(QStringLiteral("\"%1\": argumento inesperado").arg(arg));
        }
        if (!hasValue) {
            if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1String("--")))
                throw RecallUsageError(QStringLiteral("%1: falta o valor").arg(name));
            value = args.at(++i);
            rawValue = rawArgs.at(i);
        }
        if (seen.contains(name))
            throw RecallUsageError(QStringLiteral("%1: informado mais de uma vez").arg(name));
        seen.insert(name);
        if (value.isEmpty())
            throw RecallUsageError(QStringLiteral("%1: valor vazio").arg(name));
        if (output) {
            a.outputs.append({output->kind, rawValue});
            continue;
        }

        switch (o->kind) {
        case Kind::File:
            a.settingsFile = rawValue;
            break;
        case Kind::Company: {
            // The same reading as recall-host --empresa.
            const auto code = session::parseCompanyArgument(value.toStdString());
            if (!code)
                throw RecallUsageError(QStringLiteral("%1: \"%2\" não é %3")
                                           .arg(name, value.left(80), QString::fromUtf8(session::kCompanyCodeRule)));
            a.empresa = *code;
            break;
        }
        case Kind::Number:
            if (name == QLatin1String("--lote"))
                a.lote = parseLotOrSequence(name, reports::RecallField::Lote, value);
            else
                a.sequencia = parseLotOrSequence(name, reports::RecallField::Sequencia, value);
            break;
        case Kind::Date:
            if (name == QLatin1String("--data-inicial"))
                a.dataInicial = value;
            else if (name == QLatin1String("--data-final"))
                a.dataFinal = value;
            else
                a.dataBase = value;
            break;
        case Kind::Grouping:
            if (value != QLatin1String("0") && value != QLatin1String("1"))
                throw RecallUsageError(
                    QStringLiteral("%1: use 0 (por lote) ou 1 (por sequência de abate), não \"%2\"").arg(name, value));
            a.agrupamento = value.toInt();
            break;
        }
    }
    for (const Option &o : kOptions)
        if (o.required && !seen.contains(QLatin1String(o.name)))
            throw RecallUsageError(QStringLiteral("%1: argumento obrigatório ausente").arg(QLatin1String(o.name)));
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
        help += QStringLiteral("  %1%2\n").arg(option, -15).arg(QString::fromUtf8(k.help));
    }
    return QStringLiteral("Uso: recall-report --settings ARQUIVO [--empresa N] --data-inicial DD/MM/AAAA\n"
                          "                   --data-final DD/MM/AAAA --data-base DD/MM/AAAA [--lote N]\n"
                          "                   [--sequencia N] [--agrupamento 0|1]%1\n"
                          "\n"
                          "Gera o R210 - Relatório Recall Unificado sem janelas.\n"
                          "  --settings     arquivo com as configurações de conexão (SERVER NAME, USER NAME,\n"
                          "                 PASSWORD, DEFAULT COMPANY)\n"
                          "  --empresa      código da empresa; 0 = todas; sem ele, a empresa corrente da sessão\n"
                          "  --data-inicial, --data-final   período de abate (inclusive)\n"
                          "  --data-base    data base da produção\n"
                          "  --lote         identificador do lote de abate; 0 = todos (padrão)\n"
                          "  --sequencia    sequência de abate; 0 = todas (padrão)\n"
                          "  --agrupamento  0 = por lote (padrão), 1 = por sequência de abate\n"
                          "%2"
                          "\n"
                          "As saídas são gravadas por inteiro e só então postas no lugar, todas juntas;\n"
                          "nenhuma pode ser um arquivo lido pela execução nem repetir outra, nem substituir\n"
                          "um arquivo somente leitura ou de outro usuário.\n"
                          "Saída: 0 concluído, 1 erro do banco de dados ou da gravação, 2 argumentos inválidos.\n")
        .arg(outputs, help);
}

} // namespace recall::tools
