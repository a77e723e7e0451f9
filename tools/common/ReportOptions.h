// The command line the recall programs share (recall-report, recall-trace):
// options with values, the report's parameters, and the words a bad one is
// refused with.
#pragma once
#include "reports/recalllayout/RecallRequest.h"
#include <QByteArray>
#include <QByteArrayList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

namespace recall::tools {

// A bad command line; the message names the offending argument.
class RecallUsageError : public std::runtime_error {
public:
    explicit RecallUsageError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) { }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// One option as given: its name, its value in the locale's encoding and the
// value's own bytes (a path stays the bytes it was given).
struct GivenOption {
    QString name;
    QString value;
    QByteArray raw;
};

// What reading a command line found: whether help was asked for (the rest
// is then unread) and which options were given.
struct ReadOptions {
    bool help = false;
    QSet<QString> seen;
};

// Reads `args` (without the program name) in order: "--name value" or
// "--name=value", "--help"/"-h". `repeatable(name)` says whether an option
// exists (none: unknown) and may be given more than once; `take` gets each
// option as it is read and throws RecallUsageError to refuse its value.
// Refused: an unknown option, a stray argument, a missing or empty value, an
// option repeated that may not be.
ReadOptions readOptions(const QByteArrayList &args,
                        const std::function<std::optional<bool>(const QString &name)> &repeatable,
                        const std::function<void(const GivenOption &)> &take);

// The report's parameters as the programs take them:
//   --settings FILE [--empresa N] --data-inicial DD/MM/YYYY --data-final DD/MM/YYYY
//   --data-base DD/MM/YYYY [--sequencia N] [--agrupamento 0|1]
// (each program adds its lot and its outputs).
struct ReportOptions {
    QByteArray settingsFile;
    std::optional<qint64> empresa; // none: the session's current company
    // As given (dd/mm/yyyy); the request's check reads them.
    QString dataInicial;
    QString dataFinal;
    QString dataBase;
    double sequencia = 0;
    int agrupamento = 0;

    // The report asked for about `lote`, the session's company standing in
    // for a missing --empresa.
    reports::RecallAsk askFor(qint64 sessionCompany, double lote) const;
};

// Whether `name` is one of the options above.
bool isReportOption(const QString &name);
// Reads one of them into `options`; throws RecallUsageError.
void readReportOption(const GivenOption &given, ReportOptions &options);
// Refuses a command line without one of the required ones.
void requireReportOptions(const QSet<QString> &seen);

// The usage's lines for the options above, in two parts: the connection,
// company and dates; the sequence and grouping. Each program puts its lot
// between them.
QString reportOptionsHelp();
QString sequenceOptionsHelp();
// The usage's closing lines: how outputs are written and the exit statuses.
QString outputRulesHelp();

// A lot or sequence: refused with the window's words, quoting what was given.
double parseLotOrSequence(const QString &option, reports::RecallField field, const QString &text);

// The option a refused request points at.
QString optionOf(reports::RecallField field);

// A request refused by the check the window runs, as the programs say it:
// the option it concerns ("a empresa da sessão" when none named it), then
// the window's words.
QString refusalText(const reports::RecallProblem &problem, bool empresaGiven);

} // namespace recall::tools
