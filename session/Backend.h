#pragma once
#include "ReaderConnection.h"
#include "RowCursor.h"
#include "Dialect.h"
#include "StatementFill.h"
#include "SessionError.h"
#include "values/ValueText.h"
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <memory>

namespace recall::session {

// What a login needs: "SERVER NAME", "USER NAME" and "PASSWORD" of the
// connection settings text.
struct LoginRequest {
    QString server;
    QString user;
    QString password;
};

// Holds the statements of one connection to the module's time limit and
// lets another thread stop the one running. Lives no longer than its
// connection.
class StatementLimit {
public:
    virtual ~StatementLimit() = default;
    // Stops the running statement, if any; callable from any thread and
    // never blocks (a server's cancel request travels on a thread of its
    // own). The statement fails, and endOf() says it was cancelled.
    virtual void interrupt() = 0;
    // From now on every statement of the connection stops as cancelled: the
    // running one and any later one. Callable from any thread; never blocks.
    virtual void stopForGood() = 0;
    // Why a statement of this connection failed with `error`: Failed for a
    // failure that neither the limit nor a stop caused.
    virtual StatementEnd endOf(const QSqlError &error) const = 0;
    // The one-line text for a failure the limit or a stop caused; empty for
    // any other failure.
    QString stopText(const QSqlError &error) const { return endText(endOf(error)); }

    static QString timeLimitText(int seconds);
    static QString cancelledText();

protected:
    virtual QString endText(StatementEnd end) const = 0;
};

// Every connection of the module with a StatementLimit is known by its
// connection name while the limit lives, so whoever ran a statement on it
// can say how it ended without holding the limit.
void registerLimit(const QString &connectionName, StatementLimit *limit);
void unregisterLimit(const QString &connectionName);
// How a statement of `db` failed with `error` (Done when there is no error).
StatementEnd statementEnd(const QSqlDatabase &db, const QSqlError &error);
// The one line to show for it: the module's own words for a stop, else the
// server's line (errorLine()).
QString failureLine(const QSqlDatabase &db, const QSqlError &error);

// A read-only transaction on one connection: every statement of it reads
// the data as it was when the transaction began, until it ends (on
// destruction, on the connection's thread). Other connections join it to
// read that same state (Backend::beginRead with its snapshot(),
// ReaderConnection::holdReadTransaction).
class ReadTransaction {
public:
    virtual ~ReadTransaction() = default;
    // What another connection passes to join it; empty where holding this
    // transaction alone keeps the others' view the same.
    virtual QString snapshot() const { return {}; }
};

// Everything that differs between the embedded plant database (SQLite) and
// the PostgreSQL server. The statement texts of the server contract are
// written here per dialect; their shapes (one bound :empresa, one column
// EMPRESA, one column "Data", one column LOGOTIPO) are the same on both.
class Backend {
public:
    virtual ~Backend() = default;

    virtual Dialect dialect() const = 0;

    // Opens a new connection named `connectionName` and checks the login.
    // On any failure the connection is removed again and SessionError is
    // thrown with a line that names what failed (never a password).
    virtual QSqlDatabase open(const QString &connectionName, const LoginRequest &login) const = 0;

    // After-connect step 1: enables the application role. On SQLite the
    // plant schemas are attached only here, once the role password matched.
    virtual void enableRole(QSqlDatabase &db, const QString &roleName, const QString &rolePassword) const = 0;

    // Puts the connection's statements under a limit of `seconds` each.
    virtual std::unique_ptr<StatementLimit> limitStatements(QSqlDatabase &db, int seconds) const = 0;

    // The server contract's statements (session/sql/<dialect>/).
    // After-connect step 2 (national-language formats); empty when the
    // backend needs nothing.
    QString setNlsStatement() const;
    // Binds :empresa (a double); makes it the session's current company.
    QString setEmpresaStatement() const;
    // One row, column EMPRESA: the session's current company.
    QString getEmpresaQuery() const;
    // One row, column "Data": the server clock.
    QString serverDateTimeQuery() const;
    // At most one row, column LOGOTIPO, of the session's current company.
    QString logoQuery() const;

    // Date parameters: the value to bind for a date-time, and the reading of
    // a date column as the driver delivers it (SQLite hands out text).
    virtual QVariant bindDateTime(const QDateTime &value) const = 0;
    // A day bound as its midnight (valuetext::wallClock).
    QVariant bindDay(const QDate &day) const { return bindDateTime(valuetext::wallClock(day)); }
    static QDateTime toDateTime(const QVariant &value);
    // A moment on the server's clock (now, or when a standby applied its last
    // change), compared with this machine's clock: its fields as local time.
    static QDateTime toClockTime(const QVariant &value);
    // Both give wall-clock values (valuetext::wallClock).
    // The stored date-time text, 'YYYY-MM-DD HH:MM:SS' or 'YYYY-MM-DD';
    // invalid otherwise. The one reader of that text: the database's values,
    // the rows CSV and the test fixtures.
    static QDateTime parseDateText(QStringView text);
    // A date as the lookups show it and search it: dd/mm/yyyy, with
    // " HH:MM:SS" when the time is not midnight.
    static QString dateDisplayText(const QDateTime &value);

    // A named SQL text of this backend's dialect: the file NAME.sql of
    // session/sql/sqlite/ or session/sql/postgres/ (the server contract and
    // the dialect's pieces), compiled into the library, without its leading
    // "--" note lines and final line break. Reports, lookups and windows ask
    // for their dialect SQL here and never branch on the backend. Throws
    // SessionError for an unknown name.
    QString statement(QStringView name) const;
    // The same for a statement of `owner`, a folder whose library compiles
    // its own sql/sqlite/ and sql/postgres/ in under that prefix (a report's
    // statements live with the report).
    QString statementOf(QStringView owner, QStringView name) const;
    // A named statement of the session with its places filled
    // (fillStatement). Throws SessionError.
    QString filled(QStringView name, const StatementPieces &pieces, PieceUse use = PieceUse::Every) const;

    // True when a statement's rows never cross a network (an embedded
    // engine): reading every row of a range and summing it in the program
    // then costs less than grouping the rows in SQL. A server groups them
    // itself and ships only the result.
    virtual bool rowsAreLocal() const { return false; }

    // Runs `text` with `bindings` on `db` and reads its rows. Throws
    // SessionError with the database's message.
    virtual std::unique_ptr<RowCursor> openCursor(const QSqlDatabase &db, const QString &text,
                                                  const Bindings &bindings) const
    {
        return openQueryCursor(db, text, bindings);
    }

    // Begins a read-only transaction on `db` (see ReadTransaction); with a
    // `snapshot` of another one, it reads that one's state. Throws
    // SessionError.
    virtual std::unique_ptr<ReadTransaction> beginRead(const QSqlDatabase &db, const QString &snapshot = {}) const = 0;

    // A reader of the same data as `db` on a connection of its own, so that
    // parts of a long report can be read at once on other threads; null
    // where it would cost more than it gains (a server, where each would be
    // a new login), or where its reads could see a state of the data other
    // than `db`'s read transaction. Throws SessionError.
    virtual std::unique_ptr<ReaderConnection> openReader(const QSqlDatabase &db) const
    {
        Q_UNUSED(db);
        return nullptr;
    }
};

// "postgresql://..." or "postgres://..." names a PostgreSQL server; anything
// else is the folder of an embedded plant database.
bool isPostgresServer(const QString &serverName);
std::unique_ptr<Backend> backendForServer(const QString &serverName);

} // namespace recall::session
