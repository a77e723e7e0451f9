#pragma once
#include "Backend.h"
#include "ModuleSettings.h"
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <memory>
#include <stop_token>

namespace recall::session {

// The data module: owns the connection every query of a session runs on, its
// after-connect step, the company switch, the small server queries and the
// daily log writer. Several may live at once (a window keeps the session it
// was opened with after the host moved on), so each names its connection
// apart in Qt's process-wide registry.
class GlobalLibrary {
public:
    // "DBXConnection" and a number no other session of the process has.
    QString connectionName() const { return m_connectionName; }

    GlobalLibrary();
    ~GlobalLibrary(); // closes and removes the connection
    GlobalLibrary(const GlobalLibrary &) = delete;
    GlobalLibrary &operator=(const GlobalLibrary &) = delete;

    void setDatabase(const QString &server) { m_login.server = server; }
    void setUserName(const QString &user) { m_login.user = user; }
    void setPassword(const QString &password) { m_login.password = password; }
    void setParam(const QString &name, const QString &value) { m_params.insert(name.toUpper(), value); }
    QString param(const QString &name) const { return m_params.value(name.toUpper()); }
    QString database() const { return m_login.server; }
    QString userName() const { return m_login.user; }

    // Opens the connection and runs the after-connect step. Throws
    // SessionError; a failed attempt leaves the module ready for a retry.
    void open();
    void close();
    bool isOpen() const;
    QSqlDatabase connection() const;
    const Backend &backend() const; // valid once open() succeeded

    // Company switch: makes `codigo` the session's current company. Refuses
    // (SessionError) a code that is not a 32-bit whole number after
    // rounding: a server would wrap it or read it as "all companies".
    void setEmpresa(double codigo);

    // Stops the statement running on the connection now; callable from any
    // thread (a window's cancel button, a signal handler's helper thread).
    // Statements are also stopped after the module settings' time limit.
    void cancelRunningStatement();
    // The one line to show for a failed statement of this session: says so
    // when the time limit or cancelRunningStatement() stopped it.
    QString failureText(const QSqlError &error) const;
    // The current company's logo (a BMP in LOGOTIPO); a null image when there
    // is none or it cannot be read. Never throws.
    QImage getLogotipoEmpresa() const;
    int getEmpresaCorrente() const;
    QDateTime getDataHoraServidor() const;
    // One line saying how current the session's data is when its server is
    // a read-only standby: the time of the last change replayed from the
    // primary, which a report is as of. Empty on a primary and on the
    // embedded database. Throws SessionError.
    QString standbyNote() const;

    // A second connection with this session's login, role, date formats,
    // statement time limit and the company `empresa`, for a long statement
    // run on another thread (the connection belongs to the thread that calls
    // this). Once `stop` is requested, every statement of it stops as
    // cancelled, the running one and any later one; the request never
    // blocks. Throws SessionError.
    class Sibling {
    public:
        ~Sibling(); // closes and removes the connection
        Sibling(const Sibling &) = delete;
        Sibling &operator=(const Sibling &) = delete;
        QSqlDatabase database() const;
        // Why a statement of this connection failed with `error`.
        StatementEnd endOf(const QSqlError &error) const;
        // The one line to show for a failed statement of this connection.
        QString failureText(const QSqlError &error) const;

    private:
        friend class GlobalLibrary;
        Sibling() = default;
        struct StopStatements {
            StatementLimit *limit;
            void operator()() const noexcept { limit->stopForGood(); }
        };
        QString m_name;
        std::unique_ptr<StatementLimit> m_limit;
        std::unique_ptr<std::stop_callback<StopStatements>> m_onStop; // while the connection lives
    };
    std::unique_ptr<Sibling> openSibling(double empresa, std::stop_token stop = {}) const;

    // Appends to LogPDV/<Nome><yymmdd>.txt beside the host executable.
    void saveLog(const QString &msg, const QString &nome) const;

private:
    void afterConnect(QSqlDatabase &db, const ModuleSettings &settings);
    void runEmpresa(QSqlDatabase &db, double codigo) const;
    void run(QSqlQuery &q, const QString &what) const;
    QSqlQuery prepared(const QSqlDatabase &db, const QString &text, const QString &what) const;

    const QString m_connectionName;
    LoginRequest m_login;
    QHash<QString, QString> m_params;
    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<StatementLimit> m_limit;
    bool m_open = false;
};

} // namespace recall::session
