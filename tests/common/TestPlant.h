#pragma once
// A throwaway plant database for tests, on either backend: an embedded
// folder in a temporary directory, or a fresh database on the test
// PostgreSQL server (RECALL_TEST_PG_URI, set by test.sh).
#include "tools/recall-db/PlantAdmin.h"
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <QtTest>

namespace testplant {

inline QString uniqueName(const char *prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

struct Plant {
    QString backend;       // "sqlite" or "postgres"
    QString adminServer;   // what the admin API takes
    QString moduleServer;  // "SERVER NAME" for the module (no credentials)
    QString user;
    QString password;
    QString rolePassword;
    QTemporaryDir dir;

    QString settingsText(const QString &defaultCompany = QStringLiteral("1")) const
    {
        return QStringLiteral("SERVER NAME=%1\r\nUSER NAME=%2\r\nPASSWORD=%3\r\nDEFAULT COMPANY=%4\r\n")
            .arg(moduleServer, user, password, defaultCompany);
    }

    // Runs fixture statements on a writable connection.
    void exec(const QStringList &statements) const
    {
        const QString name = uniqueName("fixture_");
        {
            QSqlDatabase w = recall::session::openWritableConnection(adminServer, name);
            for (const QString &s : statements) {
                QSqlQuery q(w);
                if (!q.exec(s))
                    QTest::qFail(qPrintable(s + " -> " + q.lastError().text()), __FILE__, __LINE__);
            }
            w.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

// Creates the plant and points RECALL_ROLE_PASSWORD at its role password.
inline std::unique_ptr<Plant> create(const QString &backend)
{
    auto p = std::make_unique<Plant>();
    p->backend = backend;
    p->user = uniqueName("u");
    p->password = uniqueName("pw-");
    p->rolePassword = uniqueName("role-");
    if (backend == QLatin1String("postgres")) {
        const QString uri = qEnvironmentVariable("RECALL_TEST_PG_URI");
        if (uri.isEmpty()) {
            QTest::qFail("RECALL_TEST_PG_URI is not set: run the tests through test.sh", __FILE__, __LINE__);
            return nullptr;
        }
        QUrl url(uri);
        url.setPath(QLatin1Char('/') + uniqueName("plant_"));
        p->adminServer = url.toString();
        url.setUserInfo(QString());
        p->moduleServer = url.toString();
    } else {
        p->adminServer = p->moduleServer = p->dir.path() + QStringLiteral("/plant");
    }
    qputenv("RECALL_ROLE_PASSWORD", p->rolePassword.toUtf8());
    recall::session::initPlantDatabase({p->adminServer, p->user, p->password, {}, p->rolePassword});
    return p;
}

inline void addBackendRows()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

} // namespace testplant
