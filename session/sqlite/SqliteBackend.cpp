#include "SqliteBackend.h"
#include "SqliteRowCursor.h"
#include "Sqlite3Util.h"
#include "SqlitePlant.h"
#include "session/SessionError.h"
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <mutex>
#include <sqlite3.h>

namespace recall::session {

namespace {

// What the server keeps per session: the login and the current company. The
// functions registered on a connection share one state; it dies with the
// connection (sqlite3 calls the destructors of the function data on close).
struct ConnState {
    sqlite3 *db = nullptr;
    QString folder;
    QString login;
    qint64 empresa = 0;
    ~ConnState();
};

std::mutex g_statesMutex;
QHash<sqlite3 *, std::weak_ptr<ConnState>> g_states;

ConnState::~ConnState()
{
    const std::lock_guard<std::mutex> lock(g_statesMutex);
    const auto it = g_states.constFind(db);
    if (it != g_states.constEnd() && it->expired())
        g_states.erase(it);
}

struct FnData {
    std::shared_ptr<ConnState> state;
};

void destroyFnData(void *p) { delete static_cast<FnData *>(p); }

ConnState &stateOf(sqlite3_context *ctx) { return *static_cast<FnData *>(sqlite3_user_data(ctx))->state; }

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

std::shared_ptr<ConnState> stateOf(const QSqlDatabase &db)
{
    sqlite3 *h = sqliteHandle(db);
    const std::lock_guard<std::mutex> lock(g_statesMutex);
    return h ? g_states.value(h).lock() : nullptr;
}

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
    qint64 code = 0;
    switch (sqlite3_value_numeric_type(argv[0])) {
    case SQLITE_INTEGER: code = sqlite3_value_int64(argv[0]); break;
    case SQLITE_FLOAT: code = std::llround(sqlite3_value_double(argv[0])); break;
    default: code = 0; break; // NULL or not a number: no company
    }
    stateOf(ctx).empresa = code;
    sqlite3_result_int64(ctx, code);
}

void fnGetEmpresa(sqlite3_context *ctx, int, sqlite3_value **) { sqlite3_result_int64(ctx, stateOf(ctx).empresa); }

// --- plant lookups, run on the calling connection ------------------------

// Runs `sql` with one integer parameter; hands the first column of the first
// row to the caller (NULL when there is none).
void singleValue(sqlite3_context *ctx, const char *sql, sqlite3_value *arg)
{
    if (sqlite3_value_type(arg) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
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

void fnPermissaoEmpresa(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    sqlite3 *db = sqlite3_context_db_handle(ctx);
    sqliteutil::Statement st(db,
                             "SELECT 1 FROM tulmo.usuario WHERE login = ?1 AND todas_empresas = 1 "
                             "UNION ALL "
                             "SELECT 1 FROM tulmo.usuario_empresa WHERE login = ?1 AND codigo_empresa = ?2 "
                             "LIMIT 1");
    if (!st.ok()) {
        sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
        return;
    }
    st.bind(1, stateOf(ctx).login);
    const double code = sqlite3_value_double(argv[0]);
    st.bind(2, qint64(std::llround(code)));
    const int rc = st.step();
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        sqlite3_result_int(ctx, rc == SQLITE_ROW && code == std::round(code) ? 1 : 0);
    else
        sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
}

// --- clock, login, text ------------------------------------------------------

void fnSysdate(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void fnSessionUser(sqlite3_context *ctx, int, sqlite3_value **) { resultText(ctx, stateOf(ctx).login); }

// SQLite's own upper/lower fold ASCII only; "ção" must become "ÇÃO".
void fnUpper(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        sqlite3_result_null(ctx);
    else
        resultText(ctx, argText(argv[0]).toUpper());
}

void fnLower(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        sqlite3_result_null(ctx);
    else
        resultText(ctx, argText(argv[0]).toLower());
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
        {"to_date_br", 1, true, fnToDateBr},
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
                error = db.lastError().text();
            } else if (sqlite3 *h = sqliteHandle(db)) {
                auto state = std::make_shared<ConnState>();
                state->db = h;
                state->folder = QDir(folder).absolutePath();
                state->login = login.user;
                try {
                    registerFunctions(h, state);
                    const std::lock_guard<std::mutex> lock(g_statesMutex);
                    g_states.insert(h, state);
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
                               .arg(QDir::toNativeSeparators(folder), error));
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
                const QString why = q.lastError().text();
                for (const QString &done : std::as_const(attachedNow))
                    QSqlQuery(db).exec(QStringLiteral("DETACH DATABASE %1").arg(done));
                throw SessionError(QStringLiteral("Não foi possível anexar %1.db do banco da planta %2: %3")
                                       .arg(schema, QDir::toNativeSeparators(state->folder), why));
            }
            attachedNow << schema;
        }
    }

    QString setNlsStatement() const override { return {}; }
    QString setEmpresaStatement() const override { return QStringLiteral("SELECT set_empresa(:empresa)"); }
    QString getEmpresaQuery() const override
    {
        return QStringLiteral("select get_empresa() AS \"EMPRESA\" from dual");
    }
    QString serverDateTimeQuery() const override { return QStringLiteral("select sysdate() AS \"Data\" from dual"); }
    QString logoQuery() const override
    {
        return QStringLiteral(
            "SELECT logotipo AS \"LOGOTIPO\" FROM tulmo_fis.empresa WHERE codigo_empresa = get_empresa()");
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
};

} // namespace

QString dateTextFromBrazilian(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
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
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
           + time.toString(QStringLiteral("HH:mm:ss"));
}

std::unique_ptr<Backend> makeSqliteBackend() { return std::make_unique<SqliteBackend>(); }

} // namespace recall::session
