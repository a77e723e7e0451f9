#pragma once
// A PostgreSQL server of a test's own, to stop, resume and kill without
// touching the shared test server. Needs RECALL_SOURCE_DIR (the script).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QString>
#include <QUuid>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace testplant {

struct PrivateServer {
    QString dir;
    QString uri; // its superuser's
    qint64 postmaster = 0;

    static QString script() { return QStringLiteral(RECALL_SOURCE_DIR "/scripts/pg-test-server.sh"); }

    bool start()
    {
        dir = QDir::tempPath() + QStringLiteral("/pg-private-")
              + QUuid::createUuid().toString(QUuid::Id128).left(12);
        QProcess p;
        p.start(script(), {QStringLiteral("start"), dir});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return false;
        uri = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        QFile pid(dir + QStringLiteral("/data/postmaster.pid"));
        if (!pid.open(QIODevice::ReadOnly))
            return false;
        postmaster = pid.readLine().trimmed().toLongLong();
        return postmaster > 0;
    }
    void stop()
    {
        if (dir.isEmpty())
            return;
        if (postmaster > 0)
            ::kill(pid_t(postmaster), SIGCONT);
        QProcess::execute(script(), {QStringLiteral("stop"), dir});
        dir.clear();
    }
    ~PrivateServer() { stop(); }

    // Runs `make` with this server standing in for the shared test server
    // (a plant it creates is made here); the shared one comes back whatever
    // happens in it.
    template <class F>
    void standIn(F &&make) const
    {
        const QByteArray shared = qgetenv("RECALL_TEST_PG_URI");
        qputenv("RECALL_TEST_PG_URI", uri.toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("RECALL_TEST_PG_URI", shared); });
        make();
    }

    // The postmaster and every process it started (its backends).
    std::vector<pid_t> processes() const
    {
        std::vector<pid_t> pids{pid_t(postmaster)};
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &entry : entries) {
            bool number = false;
            const pid_t pid = pid_t(entry.toLongLong(&number));
            if (!number)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (name) state ppid ...": the name may hold spaces.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (rest.size() > 1 && rest[1].toLongLong() == postmaster)
                pids.push_back(pid);
        }
        return pids;
    }
};

// Stops processes (SIGSTOP) and resumes them when it goes, or after `most`
// at the latest: a test of a hang ends even when the code under test would
// wait for the server without end.
class Paused {
public:
    Paused(std::vector<pid_t> pids, std::chrono::milliseconds most) : m_pids(std::move(pids))
    {
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGSTOP);
        m_timer = std::thread([this, most] {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait_for(lock, most, [this] { return m_done; });
            for (const pid_t pid : m_pids)
                ::kill(pid, SIGCONT);
        });
    }
    ~Paused()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_timer.join();
    }
    Paused(const Paused &) = delete;
    Paused &operator=(const Paused &) = delete;

private:
    std::vector<pid_t> m_pids;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_timer;
};

} // namespace testplant
