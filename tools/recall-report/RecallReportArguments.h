#pragma once
#include "OutputKinds.h"
#include "reports/recall/RecallRequest.h"
#include <QByteArray>
#include <QByteArrayList>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <utility>

namespace recall::tools {

// The command line of recall-report:
//   --settings FILE [--empresa N] --data-inicial DD/MM/YYYY --data-final DD/MM/YYYY
//   --data-base DD/MM/YYYY [--lote N] [--sequencia N] [--agrupamento 0|1]
//   and one or more outputs (--csv OUT, --pdf OUT, ... : OutputKinds.h).
// Options take their value as the next argument or after '='. File paths
// stay the bytes they were given; the other values are read in the locale's
// encoding.
struct RecallReportArguments {
    bool help = false;
    QByteArray settingsFile;
    std::optional<qint64> empresa; // none: the session's current company
    // As given (dd/mm/yyyy); the request's check reads them.
    QString dataInicial;
    QString dataFinal;
    QString dataBase;
    double lote = 0;
    double sequencia = 0;
    int agrupamento = 0;
    // The outputs asked for, in command-line order.
    QList<ReportOutput> outputs;

    // The report asked for, the session's company standing in for a
    // missing --empresa.
    reports::RecallAsk ask(qint64 sessionCompany) const;
};

// The option a refused request points at.
QString optionOf(reports::RecallField field);

// A bad command line; the message names the offending argument.
class RecallUsageError : public std::runtime_error {
public:
    explicit RecallUsageError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) { }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// `args` without the program name. Throws RecallUsageError.
RecallReportArguments parseRecallReportArguments(const QByteArrayList &args);
QString recallReportUsage();

} // namespace recall::tools
