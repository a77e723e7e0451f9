#include "SqliteBackend.h"
#include "SqliteRowCursor.h"
#include "SqliteHandles.h"
#include "SqlitePlant.h"
#include "SqliteReader.h"
#include "SqliteSessionState.h"
#include "session/CompanyCode.h"
#include "session/SchemaCatalog.h"
#include "session/SessionError.h"
#include "session/TextCase.h"
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <sqlite3.h>

namespace recall::session {

namespace {

struct FnData {
    std::shared_ptr<ConnState> state;
};

void destroyFnData(void *p) { delete static_cast<FnData *>(p); }

ConnState &contextState(sqlite3_context *ctx) { return *static_cast<FnData *>(sqlite3_user_data(ctx))->state; }

void resultText(sqlite3_context *ctx, const QString &text)
{
    if (text.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString argText(sqlite3_value *v)
{
    const auto *p = static_cast<const char16_t *>(sqlite3_value_text16(v));
    return p ? QString::fromUtf16(p, sqlite3_value_bytes16(v) / 2) : QString();
}

// --- session company -------------------------------------------------------

void fnSetEmpresa(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    double value = 0;
    switch (sqlite3_value_numeric_type(argv[0])) {
    case SQLITE_INTEGER:
        value = double(sqlite3_value_int64(argv[0]));
        break;
    case SQLITE_FLOAT:
        value = sqlite3_value_double(argv[0]);
        break;
    default:
        break; // NULL or not a number: no company
    }
    // Out of range is refused, as the other server refuses it, rather than
    // wrapped or read as 0 (all companies).
    const std::optional<std::int32_t> code = companyCode(value);
    if (!code) {
        const QByteArray why = QStringLiteral("código de empresa inválido (%1); use %2")
                                   .arg(QString::number(value, 'g', 17), QString::fromUtf8(kCompanyCodeRule))
                                   .toUtf8();
        sqlite3_result_error(ctx, why.constData(), int(why.size()));
        return;
    }
    contextState(ctx).empresa = *code;
    sqlite3_result_int64(ctx, *code);
}

void fnGetEmpresa(sqlite3_context *ctx, int, sqlite3_value **) { sqlite3_result_int64(ctx, contextState(ctx).empresa); }

// --- plant lookups, run on the calling connection ------------------------

// Marks statements a function runs inside the caller's statement: the
// time limit goes on counting for the caller.
struct NestedStatements {
    explicit NestedStatements(sqlite3_context *ctx) : state(contextState(ctx)) { ++state.nested; }
    ~NestedStatements() { --state.nested; }
    ConnState &state;
};

// Runs `sql` with one integer parameter; hands the first column of the first
// row to the caller (NULL when there is none).
void singleValue(sqlite3_context *ctx, const char *sql, sqlite3_value *arg)
{
    if (sqlite3_value_type(arg) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const NestedStatements nested(ctx);
    sqlite3 *db = sqlite3_context_db_handle(ctx);
    sqliteutil::Statement st(db, sql);
    if (!st.ok()) {
        sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
        return;
    }
    sqlite3_bind_value(st.get(), 1, arg);
    const int rc = st.step();
    if (rc == SQLITE_ROW)
        sqlite3_result_value(ctx, sqlite3_column_value(st.get(), 0));
    else if (rc == SQLITE_DONE)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
}

void fnNomePecuaristaLote(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    singleValue(ctx,
                "SELECT o.nome_pecuarista FROM tulmo_pec.lote_abate la "
                "JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = la.id_ordem_compra_gado "
                "WHERE la.id_lote_abate = ?1",
                argv[0]);
}

void fnPropriedadeRuralLote(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    singleValue(ctx,
                "SELECT o.propriedade_rural FROM tulmo_pec.lote_abate la "
                "JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = la.id_ordem_compra_gado "
                "WHERE la.id_lote_abate = ?1",
                argv[0]);
}

// As the server's function answers: a user who sees every company sees any
// code, a missing one too (a purchase order with no company); anyone else
// only the whole codes granted.
void fnPermissaoEmpresa(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const NestedStatements nested(ctx);
    sqlite3 *db = sqlite3_context_db_handle(ctx);
    const bool missing = sqlite3_value_type(argv[0]) == SQLITE_NULL;
    const double code = missing ? 0 : sqlite3_value_double(argv[0]);
    const bool whole = !missing && code == std::round(code);
    sqliteutil::Statement st(db, "SELECT 1 FROM tulmo.usuario WHERE login = ?1 AND todas_empresas = 1 "
                                 "UNION ALL "
                                 "SELECT 1 FROM tulmo.usuario_empresa WHERE login = ?1 AND codigo_empresa = ?2 AND ?3 "
                                 "LIMIT 1");
    if (!st.ok()) {
        sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
        return;
    }
    st.bind(1, contextState(ctx).login);
    st.bind(2, qint64(std::llround(code)));
    st.bind(3, qint64(whole ? 1 : 0));
    const int rc = st.step();
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        sqlite3_result_int(ctx, rc == SQLITE_ROW ? 1 : 0);
    else
        sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
}

// --- clock, login, text ------------------------------------------------------

void fnSysdate(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void fnSessionUser(sqlite3_context *ctx, int, sqlite3_value **) { resultText(ctx, contextState(ctx).login); }

// SQLite's own upper/lower fold ASCII only; "ção" must become "ÇÃO".
void fnUpper(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        sqlite3_result_null(ctx);
    else
        resultText(ctx, upperCase(argText(argv[0])));
}

void fnLower(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        sqlite3_result_null(ctx);
    else
        resultText(ctx, lowerCase(argText(argv[0])));
}

// translate(text, from, to) as the servers have it: each character of
// `from` becomes the one at its place in `to`, or goes when `to` is shorter.
void fnTranslate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    for (int i = 0; i < 3; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    const QList<uint> from = argText(argv[1]).toUcs4();
    const QList<uint> to = argText(argv[2]).toUcs4();
    QList<uint> out;
    for (uint c : argText(argv[0]).toUcs4()) {
        const qsizetype at = from.indexOf(c);
        if (at < 0)
            out.push_back(c);
        else if (at < to.size())
            out.push_back(to[at]);
    }
    resultText(ctx, QString::fromUcs4(reinterpret_cast<const char32_t *>(out.constData()), out.size()));
}

// --- LIKE as the servers have it ---------------------------------------------

// Case-sensitive over whole characters: "%" any run, "_" one character,
// `escape` (0 for none) makes the next pattern character literal.
bool likeMatch(const QList<uint> &pattern, const QList<uint> &value, uint escape)
{
    const qsizetype pn = pattern.size(), vn = value.size();
    qsizetype pi = 0, vi = 0, starP = -1, starV = 0;
    while (vi < vn) {
        if (pi < pn) {
            const uint c = pattern[pi];
            if (escape && c == escape && pi + 1 < pn) {
                if (pattern[pi + 1] == value[vi]) {
                    pi += 2;
                    ++vi;
                    continue;
                }
            } else if (c == u'%') {
                starP = ++pi;
                starV = vi;
                continue;
            } else if (c == u'_' || c == value[vi]) {
                ++pi;
                ++vi;
                continue;
            }
        }
        if (starP < 0)
            return false;
        pi = starP; // let the last "%" take one more character
        vi = ++starV;
    }
    while (pi < pn && pattern[pi] == u'%')
        ++pi;
    return pi == pn;
}

// Replaces the built-in LIKE operator (like(pattern, value[, escape])) on
// the module's connection: SQLite's own folds ASCII case, the servers'
// LIKE is case-sensitive. ESCAPE '' means no escape character, as on
// PostgreSQL.
void fnLike(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    uint escape = 0;
    if (argc == 3) {
        if (sqlite3_value_type(argv[2]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        const QList<uint> esc = argText(argv[2]).toUcs4();
        if (esc.size() > 1) {
            sqlite3_result_error(ctx, "ESCAPE deve ser um único caractere ou vazio", -1);
            return;
        }
        escape = esc.isEmpty() ? 0 : esc.first();
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, likeMatch(argText(argv[0]).toUcs4(), argText(argv[1]).toUcs4(), escape) ? 1 : 0);
}

// as_column_type(column, text): the typed text as a value of the column's
// kind, as a server converts a text compared with a typed column: a number
// for a number, 'YYYY-MM-DD[ HH:MM:SS]' for a date kept as text (typed
// dd/mm/yyyy or ISO); an error, as on the server, when the text is no such
// value. Other columns and NULLs take the text as it is.
void fnAsColumnType(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString text = argText(argv[1]);
    const QString trimmed = text.trimmed();
    bool ok = false;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER: {
        const qint64 n = trimmed.toLongLong(&ok);
        if (ok) {
            sqlite3_result_int64(ctx, n);
            return;
        }
        break;
    }
    case SQLITE_FLOAT: {
        const double d = trimmed.toDouble(&ok);
        if (ok) {
            sqlite3_result_double(ctx, d);
            return;
        }
        break;
    }
    case SQLITE_TEXT: {
        const QString column = argText(argv[0]);
        if (!Backend::parseDateText(column).isValid()) {
            resultText(ctx, text);
            return;
        }
        QString date = dateTextFromBrazilian(trimmed);
        if (date.isEmpty() && Backend::parseDateText(trimmed).isValid())
            date = trimmed.size() == 10 ? trimmed + QStringLiteral(" 00:00:00") : trimmed;
        if (!date.isEmpty()) {
            resultText(ctx, column.size() == 10 ? date.left(10) : date);
            return;
        }
        const QByteArray message = QStringLiteral("valor inválido para uma coluna de data: \"%1\"").arg(text).toUtf8();
        sqlite3_result_error(ctx, message.constData(), int(message.size()));
        return;
    }
    default:
        sqlite3_result_value(ctx, argv[1]);
        return;
    }
    const QByteArray message = QStringLiteral("valor inválido para uma coluna numérica: \"%1\"").arg(text).toUtf8();
    sqlite3_result_error(ctx, message.constData(), int(message.size()));
}

// date_display_text(value): a date kept as text as the lookups show it
// (Backend::dateDisplayText); any other value as it is.
void fnDateDisplayText(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        const QDateTime date = Backend::parseDateText(argText(argv[0]));
        if (date.isValid()) {
            resultText(ctx, Backend::dateDisplayText(date));
            return;
        }
    }
    sqlite3_result_value(ctx, argv[0]);
}

void fnToDateBr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        sqlite3_result_null(ctx);
    else
        resultText(ctx, dateTextFromBrazilian(argText(argv[0])));
}

void registerFunctions(sqlite3 *db, const std::shared_ptr<ConnState> &state)
{
    struct Fn {
        const char *name;
        int args;
        bool deterministic;
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
    };
    static const Fn fns[] = {
        {"set_empresa", 1, false, fnSetEmpresa},
        {"get_empresa", 0, false, fnGetEmpresa},
        {"permissao_empresa", 1, false, fnPermissaoEmpresa},
        {"nome_pecuarista_lote", 1, false, fnNomePecuaristaLote},
        {"propriedade_rural_lote", 1, false, fnPropriedadeRuralLote},
        {"sysdate", 0, false, fnSysdate},
        {"session_user", 0, false, fnSessionUser},
        {"upper", 1, true, fnUpper},
        {"lower", 1, true, fnLower},
        {"translate", 3, true, fnTranslate},
        {"to_date_br", 1, true, fnToDateBr},
        {"like", 2, true, fnLike},
        {"like", 3, true, fnLike},
        {"as_column_type", 2, true, fnAsColumnType},
        {"date_display_text", 1, true, fnDateDisplayText},
    };
    for (const Fn &f : fns) {
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        if (sqlite3_create_function_v2(db, f.name, f.args, flags, new FnData{state}, f.fn, nullptr, nullptr,
                                       destroyFnData)
            != SQLITE_OK)
            throw SessionError(QStringLiteral("Não foi possível registrar a função %1: %2")
                                   .arg(QLatin1String(f.name), sqliteutil::errorText(db)));
    }
    sqliteutil::exec(db, QStringLiteral("CREATE TEMP VIEW dual AS SELECT 'X' AS dummy"),
                     QStringLiteral("Não foi possível criar a tabela DUAL"));
}

QStringList attachedSchemas(QSqlDatabase &db)
{
    QStringList names;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("PRAGMA database_list")))
        while (q.next())
            names << q.value(1).toString();
    return names;
}

// The time limit counts the engine's work toward the next row: from the
// first progress call after a statement starts or hands out a row. Time the
// caller spends between rows (a user scrolling a list) does not count.
class SqliteStatementLimit final : public StatementLimit {
public:
    SqliteStatementLimit(sqlite3 *db, std::shared_ptr<ConnState> state, int seconds)
        : m_db(db), m_state(std::move(state))
    {
        m_state->limitSeconds = seconds;
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, onTrace, m_state.get());
        sqlite3_progress_handler(m_db, kProgressSteps, onProgress, m_state.get());
    }
    ~SqliteStatementLimit() override
    {
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
    }

    void interrupt() override { m_state->cancel = true; }
    void stopForGood() override { m_state->stoppedForGood = true; }

    StatementEnd endOf(const QSqlError &error) const override
    {
        if (m_state->stop == ConnState::Stop::None || !error.text().contains(QLatin1String("interrupt")))
            return StatementEnd::Failed;
        return m_state->stop == ConnState::Stop::Cancelled ? StatementEnd::Cancelled : StatementEnd::TimeLimit;
    }

protected:
    QString endText(StatementEnd end) const override
    {
        if (end == StatementEnd::Cancelled)
            return cancelledText();
        if (end == StatementEnd::TimeLimit)
            return timeLimitText(m_state->limitSeconds);
        return {};
    }

private:
    static constexpr int kProgressSteps = 4000;

    static int onTrace(unsigned event, void *context, void *, void *)
    {
        auto *state = static_cast<ConnState *>(context);
        if (state->nested > 0)
            return 0;
        if (event == SQLITE_TRACE_STMT) {
            state->stop = ConnState::Stop::None;
            state->cancel = false;
        }
        state->workSince.reset();
        return 0;
    }

    static int onProgress(void *context)
    {
        auto *state = static_cast<ConnState *>(context);
        if (state->cancel.exchange(false) || state->stoppedForGood.load()) {
            state->stop = ConnState::Stop::Cancelled;
            return 1;
        }
        if (pastTimeLimit(state->workSince, state->limitSeconds)) {
            state->stop = ConnState::Stop::TimeLimit;
            return 1;
        }
        return 0;
    }

    sqlite3 *m_db;
    std::shared_ptr<ConnState> m_state;
};

class SqliteBackend final : public Backend {
public:
    Dialect dialect() const override { return Dialect::Sqlite; }

    QSqlDatabase open(const QString &connectionName, const LoginRequest &login) const override
    {
        const QString folder = login.server;
        // Both checks work on private read-only handles: a refused login
        // never gets a connection, let alone an attached schema.
        sqliteplant::checkPlantFolder(folder);
        sqliteplant::verifyLogin(folder, login.user, login.password);

        QString error;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
            // The main database is a private in-memory one; the plant files
            // come in as attached schemas once the role is enabled.
            db.setDatabaseName(QStringLiteral(":memory:"));
            db.setUserName(login.user);
            if (!db.open()) {
                error = errorLine(db.lastError());
            } else if (sqlite3 *h = sqliteHandle(db)) {
                auto state = std::make_shared<ConnState>();
                state->db = h;
                state->folder = QDir(folder).absolutePath();
                state->login = login.user;
                try {
                    // A double-quoted name is always an identifier, as on the
                    // servers: an unknown one is an error, never a text.
                    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
                    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
                    registerFunctions(h, state);
                    rememberState(h, state);
                } catch (const SessionError &e) {
                    error = e.message();
                }
            } else {
                error = QStringLiteral("o driver SQLite não entrega o handle sqlite3");
            }
            if (error.isEmpty())
                return db;
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName);
        throw SessionError(QStringLiteral("Não foi possível abrir o banco da planta %1: %2")
                               .arg(shownName(QDir::toNativeSeparators(folder)), error));
    }

    void enableRole(QSqlDatabase &db, const QString &roleName, const QString &rolePassword) const override
    {
        const std::shared_ptr<ConnState> state = stateOf(db);
        if (!state)
            throw SessionError(QStringLiteral("A conexão não é de um banco da planta aberto por este módulo."));
        sqliteplant::verifyRole(state->folder, roleName, rolePassword);

        const QStringList already = attachedSchemas(db);
        QStringList attachedNow;
        for (const QString &schema : schemaNames()) {
            if (already.contains(schema))
                continue;
            QSqlQuery q(db);
            // Read-only: the module never writes plant tables.
            q.prepare(QStringLiteral("ATTACH DATABASE ? AS %1").arg(schema));
            q.addBindValue(sqliteplant::fileUri(sqliteplant::schemaFile(state->folder, schema), "ro"));
            if (!q.exec()) {
                const QString why = errorLine(q.lastError());
                for (const QString &done : std::as_const(attachedNow))
                    QSqlQuery(db).exec(QStringLiteral("DETACH DATABASE %1").arg(done));
                throw SessionError(QStringLiteral("Não foi possível anexar %1.db do banco da planta %2: %3")
                                       .arg(schema, QDir::toNativeSeparators(state->folder), why));
            }
            attachedNow << schema;
        }
    }

    std::unique_ptr<StatementLimit> limitStatements(QSqlDatabase &db, int seconds) const override
    {
        std::shared_ptr<ConnState> state = stateOf(db);
        if (!state)
            throw SessionError(QStringLiteral("A conexão não é de um banco da planta aberto por este módulo."));
        return std::make_unique<SqliteStatementLimit>(sqliteHandle(db), std::move(state), seconds);
    }

    QVariant bindDateTime(const QDateTime &value) const override
    {
        if (!value.isValid())
            return QVariant(QMetaType::fromType<QString>());
        return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    bool rowsAreLocal() const override { return true; }

    std::unique_ptr<RowCursor> openCursor(const QSqlDatabase &db, const QString &text,
                                          const Bindings &bindings) const override
    {
        sqlite3 *handle = sqliteHandle(db);
        if (!handle || !db.isOpen())
            return Backend::openCursor(db, text, bindings);
        return openSqliteCursor(handle, text, bindings);
    }

    std::unique_ptr<ReaderConnection> openReader(const QSqlDatabase &db) const override { return openSqliteReader(db); }

    std::unique_ptr<ReadTransaction> beginRead(const QSqlDatabase &db, const QString &) const override
    {
        // Holding the files is the snapshot here: nothing to hand over.
        struct Pinned final : ReadTransaction {
            sqlite3 *db;
            explicit Pinned(sqlite3 *handle) : db(handle) { beginPinnedRead(db); }
            ~Pinned() override { endPinnedRead(db); }
        };
        sqlite3 *handle = sqliteHandle(db);
        if (!handle || !db.isOpen())
            throw SessionError(QStringLiteral("A conexão não é de um banco da planta aberto por este módulo."));
        // Inside a read already begun (a run within a longer reading): that
        // one holds the files, and ends with the outer one.
        if (!sqlite3_get_autocommit(handle))
            return std::make_unique<ReadTransaction>();
        return std::make_unique<Pinned>(handle);
    }
};

} // namespace

QString dateTextFromBrazilian(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    const QTime time = m.capturedLength(4) ? QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                                                   m.capturedLength(6) ? m.captured(6).toInt() : 0)
                                           : QTime(0, 0);
    if (!date.isValid() || !time.isValid())
        return {};
    // Text to text: no time zone may shift a wall-clock time (DST gaps).
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

std::unique_ptr<Backend> makeSqliteBackend() { return std::make_unique<SqliteBackend>(); }

} // namespace recall::session
