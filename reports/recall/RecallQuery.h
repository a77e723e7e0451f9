#pragma once
#include "RecallAggregation.h"
#include "RecallColumns.h"
#include "RecallParameters.h"
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "session/SessionError.h"

namespace recall::session {
class Backend;
class GlobalLibrary;
} // namespace recall::session

namespace recall::reports {

class RecallRowSource;

// A failed statement of the report: the message as the report says it, and
// the database's own line apart, for a caller that says it in its words.
class RecallStatementError : public session::SessionError {
public:
    RecallStatementError(const QString &message, session::StatementEnd end, const QString &line)
        : SessionError(message, end), m_line(line)
    {
    }
    QString line() const { return m_line; }

private:
    QString m_line;
};

// Q_Relatorio: the recall data query. It reconciles, per company, slaughter
// day, lot number, (sequence) and species, what was slaughtered with what
// became of the half-carcasses up to the base date: either one aggregate
// statement per backend, or the range's records summed in the program
// (RecallAggregation) with the same result (see Source). The statement
// texts are fixed; only the seven bound values change.
//
// Weights are summed as doubles and every figure is rounded half away from
// zero to six decimals, so both backends hand out the same doubles whatever
// order their sums run in.
class RecallQuery {
public:
    // The 35 result columns, in the order the statement returns them.
    static const QStringList &columnNames();
    static RecallColumnKind columnKind(int column);
    // -1 when no column has that name (matched without regard to case).
    static int columnIndex(const QString &name);
    // The seven parameters, in the order each first occurs in the text.
    static const QStringList &parameterNames();
    // The statement as `backend` writes it (see reports/recall/expected/).
    static QString statementText(const session::Backend &backend);
    // One of the report's named statements (reports/recall/sql/) in the
    // backend's dialect.
    static QString namedStatement(const session::Backend &backend, QStringView name);

    // A column value as every consumer sees it on both backends: dates as
    // QDateTime, numbers as double, text as QString; a missing value is a
    // null QVariant.
    static QVariant normalizedValue(int column, const QVariant &raw);
    // A date column's value: the wall-clock day and time in local time
    // (QDateTime, QDate or the 'YYYY-MM-DD[ HH:MM:SS]' text); null when
    // missing or unreadable. Every reader of the rows, a CSV of them
    // included, types dates by this.
    static QVariant dateValue(const QVariant &raw);

    RecallQuery();
    ~RecallQuery();
    RecallQuery(const RecallQuery &) = delete;
    RecallQuery &operator=(const RecallQuery &) = delete;

    // Where the rows come from: summed in the program over one pass of the
    // range's records (in parts read at once where the backend offers
    // reader connections), or grouped by the aggregate statement. Both give the
    // same rows. Unless set, the backend chooses: the program where the rows
    // never cross a network, the statement on a server, which then ships only
    // the result.
    enum class Source { Program, Statement };
    void setSource(Source source) { m_source = source; }
    // Where this query's rows come from on `backend`: the source set, else
    // the program where rows are local, the statement on a server.
    Source sourceFor(const session::Backend &backend) const;

    void setParameters(const RecallParameters &parameters) { m_parameters = parameters; }
    const RecallParameters &parameters() const { return m_parameters; }

    // Closes the previous result, binds the seven parameters and runs the
    // statement. Throws session::SessionError with the server's message, or
    // the session's own words and reason (SessionError::end()) for a stop,
    // the time limit or a server that does not answer; the query is closed
    // then.
    //
    // With the session at hand, the statement over a range of some weeks on
    // a server reads in parts of whole days at once, each on a second
    // connection of the session (RecallStatementParts); `db` reads anything
    // else and must belong to the calling thread. Every statement of the run
    // reads one state of the data.
    //
    // `stop` ends the run between statements and stops the parts' own
    // connections; a statement on `db` stops when `db` answers to the same
    // stop (GlobalLibrary::openSibling). A stopped run throws with
    // StatementEnd::Cancelled.
    void open(session::GlobalLibrary &library);
    void open(session::GlobalLibrary &library, const QSqlDatabase &db, std::stop_token stop = {});
    void open(const QSqlDatabase &db, const session::Backend &backend, std::stop_token stop = {});
    void close();
    bool isOpen() const { return m_rows != nullptr; }
    // Parts of the statement's range (0: by the range and the processors;
    // 1: never in parts).
    void setParts(int parts) { m_parts = parts; }

    // A failed statement of the report as it is reported: the session's own
    // words alone when a stop, the time limit or a server that does not
    // answer ended it (`end`), else "`what`: `line`".
    static RecallStatementError failure(const QString &what, session::StatementEnd end, const QString &line);

    // Binds the seven parameters of statementText(); `dataFinal` replaces
    // the range's end when given.
    static void bindParameters(QSqlQuery &q, const session::Backend &backend, const RecallParameters &parameters,
                               const QDateTime &dataFinal = {});

    // Forward-only: advances to the next row; false at the end. A database
    // error while fetching throws session::SessionError.
    bool next();
    // The current row's value (see normalizedValue); null when closed or
    // the column does not exist.
    QVariant value(int column) const;
    QVariant value(const QString &name) const;
    QVariantList row() const;
    // The statement's forward-only cursor (raw driver values); only while
    // open from the statement.
    QSqlQuery &cursor();
    // The driver's error behind the last SessionError of open() or next().
    QSqlError lastError() const { return m_lastError; }

private:
    void openRows(session::GlobalLibrary *library, const QSqlDatabase &db, const session::Backend &backend,
                  std::stop_token stop);
    QSqlQuery executed(const QSqlDatabase &db, const session::Backend &backend);

    RecallParameters m_parameters;
    std::optional<Source> m_source;
    QSqlError m_lastError;
    std::unique_ptr<RecallRowSource> m_rows; // while open
    int m_parts = 0;
};

} // namespace recall::reports
