/*
 * Turns a recall program's arguments into checked report parameters and words the refusals in
 * Portuguese. readOptions walks the arguments and hands each option to the caller's callback,
 * which can pass shared ones to readReportOption to fill a ReportOptions. One static table decides
 * which names are shared, how each value is read and which are mandatory. Once reading ends,
 * requireReportOptions checks the names collected in ReadOptions::seen, and askFor builds the
 * request. Bad arguments leave as RecallUsageError, while refusalText words a problem found later
 * in the request itself.
 */
#include "ReportOptions.h"
#include "session/CompanyCode.h"
#include <QLocale>
#include <QStringList>

namespace recall::tools {

namespace {

// How readReportOption interprets a value. The three dates share one kind and are told apart by
// name there.
enum class Kind { File, Company, Number, Date, Grouping };

struct Option {
    const char *name;
    Kind kind;
    bool required;
};

// Adding a row makes the name known to isReportOption and, if required, enforced by
// requireReportOptions. A row of an existing kind still needs its own destination in
// readReportOption.
constexpr Option kOptions[] = {
    {"--settings", Kind::File, true},     {"--empresa", Kind::Company, false},
    {"--data-inicial", Kind::Date, true}, {"--data-final", Kind::Date, true},
    {"--data-base", Kind::Date, true},    {"--sequencia", Kind::Number, false},
    {"--agrupamento", Kind::Grouping, false},
};

// The match is exact and case-sensitive. The pointer refers to the static table, so it stays valid
// and the caller must not free it.
const Option *findOption(const QString &name)
{
    for (const Option &o : kOptions)
        if (name == QLatin1String(o.name))
            return &o;
    return nullptr;
}

} // namespace

ReadOptions readOptions(const QByteArrayList &rawArgs,
                        const std::function<std::optional<bool>(const QString &name)> &repeatable,
                        const std::function<void(const GivenOption &)> &take)
{
    ReadOptions read;
    QStringList args;
    // Decoded copies serve comparison and messages; both lists keep the same indexes, so
    // args.at(i) and rawArgs.at(i) are the same argument.
    for (const QByteArray &raw : rawArgs)
        args << QString::fromLocal8Bit(raw);
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args.at(i);
        // Arguments are handled left to right, so an error before --help is still thrown, and
        // options after it never reach `take`.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            read.help = true;
            return read;
        }
        GivenOption given;
        given.name = arg;
        bool hasValue = false;
        // The split is made on the original bytes, so a path after the sign keeps its exact
        // encoding. Only the first '=' counts: "--settings=a=b" gives the name "--settings" and
        // the value "a=b".
        const qsizetype eq = rawArgs.at(i).indexOf('=');
        if (arg.startsWith(QLatin1String("--")) && eq > 0) {
            given.name = QString::fromLocal8Bit(rawArgs.at(i).left(eq));
            given.raw = rawArgs.at(i).mid(eq + 1);
            given.value = QString::fromLocal8Bit(given.raw);
            hasValue = true;
        }
        // Three answers are possible: no value means the name is unknown, false means once only,
        // true means repeats are allowed.
        const std::optional<bool> mayRepeat = repeatable(given.name);
        if (!mayRepeat) {
            if (arg.startsWith(QLatin1Char('-')))
                throw RecallUsageError(QStringLiteral("%1: opção desconhecida").arg(given.name));
            throw RecallUsageError(QStringLiteral("\"%1\": argumento inesperado").arg(arg));
        }
        if (!hasValue) {
            // A following word that starts with "--" counts as the next option, not as a value.
            // "--sequencia -5" therefore passes "-5" on to be judged as a number, and a value that
            // begins with "--" has to be given in the "=" form.
            if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1String("--")))
                throw RecallUsageError(QStringLiteral("%1: falta o valor").arg(given.name));
            // Advancing i here consumes the value, so the loop doesn't read it again as an
            // argument; raw must be taken after the step.
            given.value = args.at(++i);
            given.raw = rawArgs.at(i);
        }
        if (read.seen.contains(given.name) && !*mayRepeat)
            throw RecallUsageError(QStringLiteral("%1: informado mais de uma vez").arg(given.name));
        read.seen.insert(given.name);
        // Catches both "--empresa=" and an empty quoted argument, so `take` never receives an
        // empty value.
        if (given.value.isEmpty())
            throw RecallUsageError(QStringLiteral("%1: valor vazio").arg(given.name));
        take(given);
    }
    return read;
}

reports::RecallAsk ReportOptions::askFor(qint64 sessionCompany, double lote) const
{
    reports::RecallAsk a;
    // Only an absent option falls back to the session. A given 0 is a present value and is kept,
    // which is how all companies are asked for.
    a.empresa = empresa.value_or(sessionCompany);
    a.dataInicial = dataInicial;
    a.dataFinal = dataFinal;
    a.dataBase = dataBase;
    a.lote = lote;
    a.sequencia = sequencia;
    a.agrupamento = agrupamento;
    return a;
}

QString reportOptionsHelp()
{
    return QStringLiteral("  --settings     arquivo com as configurações de conexão (SERVER NAME, USER NAME,\n"
                          "                 PASSWORD, DEFAULT COMPANY)\n"
                          "  --empresa      código da empresa; 0 = todas; sem ele, a empresa corrente da sessão\n"
                          "  --data-inicial, --data-final   período de abate (inclusive)\n"
                          "  --data-base    data base da produção\n");
}

QString sequenceOptionsHelp()
{
    return QStringLiteral("  --sequencia    sequência de abate; 0 = todas (padrão)\n"
                          "  --agrupamento  0 = por lote (padrão), 1 = por sequência de abate\n");
}

QString outputRulesHelp()
{
    return QStringLiteral("As saídas são gravadas por inteiro e só então postas no lugar, todas juntas;\n"
                          "nenhuma pode ser um arquivo lido pela execução nem repetir outra, nem substituir\n"
                          "um arquivo somente leitura ou de outro usuário.\n");
}

bool isReportOption(const QString &name) { return findOption(name) != nullptr; }

double parseLotOrSequence(const QString &option, reports::RecallField field, const QString &text)
{
    bool ok = false;
    // The C locale makes the decimal point the same whatever the user's regional settings. Text
    // that is a number can still be refused by isLotOrSequence.
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !reports::isLotOrSequence(v))
        throw RecallUsageError(option + QStringLiteral(": ") + reports::invalidLotOrSequenceMessage(field, text));
    return v;
}

void readReportOption(const GivenOption &given, ReportOptions &a)
{
    const Option *o = findOption(given.name);
    // Names outside the table are ignored rather than refused, so a caller must handle its own
    // options separately.
    if (!o)
        return;
    const QString &name = given.name;
    const QString &value = given.value;
    switch (o->kind) {
    case Kind::File:
        // The path is kept as bytes because decoding and encoding it again could change a name
        // that isn't valid in the locale.
        a.settingsFile = given.raw;
        break;
    case Kind::Company: {
        // The same reading as recall-host --empresa.
        const auto code = session::parseCompanyArgument(value.toStdString());
        // The quoted value is cut to 80 characters to keep the message short.
        if (!code)
            throw RecallUsageError(QStringLiteral("%1: \"%2\" não é %3")
                                       .arg(name, value.left(80), QString::fromUtf8(session::kCompanyCodeRule)));
        a.empresa = *code;
        break;
    }
    case Kind::Number:
        a.sequencia = parseLotOrSequence(name, reports::RecallField::Sequencia, value);
        break;
    // Dates are stored as text without any check here. The last branch takes any Date option not
    // named above it, which in the current table is only --data-base.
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
        // The check above leaves only "0" or "1", so the conversion can't fail.
        a.agrupamento = value.toInt();
        break;
    }
}

void requireReportOptions(const QSet<QString> &seen)
{
    // Stops at the first missing name in table order: with nothing given, the message names
    // --settings even though the dates are missing too.
    for (const Option &o : kOptions)
        if (o.required && !seen.contains(QLatin1String(o.name)))
            throw RecallUsageError(QStringLiteral("%1: argumento obrigatório ausente").arg(QLatin1String(o.name)));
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
    // The lot isn't in the shared table, but a refused request can still point at it.
    case RecallField::Lote:
        return QStringLiteral("--lote");
    case RecallField::Sequencia:
        return QStringLiteral("--sequencia");
    }
    return {};
}

QString refusalText(const reports::RecallProblem &problem, bool empresaGiven)
{
    // When the company came from the session, naming --empresa would blame an option the user
    // never typed.
    const QString option = problem.field == reports::RecallField::Empresa && !empresaGiven
                               ? QStringLiteral("a empresa da sessão")
                               : optionOf(problem.field);
    return option + QStringLiteral(": ") + problem.message;
}

} // namespace recall::tools
