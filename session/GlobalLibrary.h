#pragma once
#include "Backend.h"
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QSqlDatabase>
#include <QString>
#include <memory>

namespace recall::session {

// The data module: owns the one connection `DBXConnection` every query of the
// module runs on, its after-connect step, the company switch, the small
// server queries and the daily log writer.
class GlobalLibrary {
public:
    static QString connectionName() { return QStringLiteral("DBXConnection"); }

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

    // Company switch: makes `codigo` the session's current company.
    void setEmpresa(double codigo);
    // The current company's logo (a BMP in LOGOTIPO); a null image when there
    // is none or it cannot be read. Never throws.
    QImage getLogotipoEmpresa() const;
    int getEmpresaCorrente() const;
    QDateTime getDataHoraServidor() const;

    // A second connection with this session's login, role, date formats and
    // the company `empresa`, for a long statement run on another thread
    // (the connection belongs to the thread that calls this). The caller
    // closes and removes it. Throws SessionError.
    QSqlDatabase openSibling(const QString &connectionName, double empresa) const;

    // Appends to LogPDV/<Nome><yymmdd>.txt beside the host executable.
    void saveLog(const QString &msg, const QString &nome) const;

private:
    void afterConnect(QSqlDatabase &db);
    void runEmpresa(QSqlDatabase &db, double codigo) const;

    LoginRequest m_login;
    QHash<QString, QString> m_params;
    std::unique_ptr<Backend> m_backend;
    bool m_open = false;
};

} // namespace recall::session
