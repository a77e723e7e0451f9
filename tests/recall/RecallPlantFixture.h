#pragma once
#include "session/Backend.h"
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>
#include <memory>

// A fresh plant database for the recall tests, on the embedded SQLite folder
// or on the PostgreSQL server of RECALL_TEST_PG_URI, created through the
// plant admin API. Rows are written through its writable connection; the
// module reads them through a real session opened from settingsText().
//
// The module settings (role name, role password) must be in the environment
// before a fixture is made: see useTestModuleSettings().
class RecallPlantFixture {
public:
    static QString rolePassword() { return QStringLiteral("papel-do-teste"); }
    // Points RECALL_MODULE_SETTINGS at a file of `folder` and sets the role's
    // password for the process.
    static void useTestModuleSettings(const QString &folder);
    // "sqlite" and "postgres"; PostgreSQL needs RECALL_TEST_PG_URI and throws
    // SessionError without it.
    static std::unique_ptr<RecallPlantFixture> create(const QString &backend, const QString &folder,
                                                      const QString &tag);

    ~RecallPlantFixture();
    RecallPlantFixture(const RecallPlantFixture &) = delete;
    RecallPlantFixture &operator=(const RecallPlantFixture &) = delete;

    const QString &backendName() const { return m_backendName; }
    const QString &user() const { return m_user; }
    // The plant as the admin tools take it (a folder, or a URI with the
    // administrator's login).
    const QString &adminServer() const { return m_admin; }
    // The connection settings text the host would hand over.
    QString settingsText(const QString &defaultCompany = QStringLiteral("0")) const;

    // Deletes every row of the plant tables.
    void clear();
    // One row; QDateTime values are bound the way the backend stores dates,
    // a null QVariant writes NULL. Throws SessionError.
    void insert(const QString &table, const QVariantMap &values);
    // Any statement on the writable connection (permissions, updates).
    void exec(const QString &statement);

private:
    RecallPlantFixture() = default;

    QString m_backendName;
    QString m_server;   // SERVER NAME (no admin credentials)
    QString m_admin;    // what the admin API takes
    QString m_user;
    QString m_password = QStringLiteral("senha-do-teste");
    QString m_pgDatabase;
    QString m_connection;
    std::unique_ptr<recall::session::Backend> m_backend;
};

// 'YYYY-MM-DD' or 'YYYY-MM-DD HH:MM:SS' as a local date-time.
QDateTime at(const char *text);
