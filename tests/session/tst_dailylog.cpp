/*
 * Checks what appendDailyLog leaves on disk: the text and line ends of each entry, the file name
 * made from prefix and day, and the places it must refuse to write to. Most tests pass a fixed
 * date and time, so names and stamps can be compared byte for byte. Each test works in its own
 * temporary folder, and the data-driven ones make a fresh one for each row. The refusal test also
 * registers session inputs, which outlast a single call and so have to be cleared again before the
 * next test.
 */
#include "files/Inputs.h"
#include "session/DailyLog.h"
#include "session/SessionError.h"
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using recall::session::appendDailyLog;

class TstDailyLog : public QObject {
    Q_OBJECT

    static QByteArray read(const QString &path)
    {
        // A file that cannot be opened gives a marker instead of an empty array, so a failed
        // comparison tells a missing log from an empty one. Without the Text flag, \r\n comes back
        // unchanged.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void linesByMessage_data()
    {
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QByteArray>("expected");
        // Matches the clock linesByMessage passes, 8:05:09 on 15 December 2026, with the hour,
        // minute and second padded to two digits.
        const QByteArray stamp = "15/12/2026 08:05:09 - ";
        QTest::newRow("INICIO alone") << "INICIO carga" << QByteArray("INICIO carga\r\n");
        QTest::newRow("FIM adds empty line") << "FIM carga" << QByteArray("FIM carga\r\n\r\n");
        // With both words present, only one line end follows: the empty line belongs to FIM
        // messages without INICIO.
        QTest::newRow("INICIO wins over FIM") << "INICIO e FIM" << QByteArray("INICIO e FIM\r\n");
        QTest::newRow("lower-case fim gets stamp") << "fim" << stamp + "fim\r\n";
        QTest::newRow("plain message") << "lote 7 lido" << stamp + "lote 7 lido\r\n";
    }
    void linesByMessage()
    {
        QFETCH(QString, msg);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QDateTime now(QDate(2026, 12, 15), QTime(8, 5, 9));
        // LogPDV does not exist yet, so the call has to create it. The name is prefix, two-digit
        // year, month and day: Carga and 2026-12-15 give Carga261215.txt.
        appendDailyLog(dir.path() + "/LogPDV/", msg, "Carga", now);
        QCOMPARE(read(dir.path() + "/LogPDV/Carga261215.txt"), expected);
    }

    void appendsAndSplitsByDay()
    {
        // Two lines within the same second must both survive, which rules out overwriting. The
        // third comes two seconds later but past midnight, so it opens a second file.
        QTemporaryDir dir;
        const QString folder = dir.path() + "/a/b/LogPDV/"; // missing parents are created
        appendDailyLog(folder, "um", "X", QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59)));
        appendDailyLog(folder, "dois", "X", QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59)));
        appendDailyLog(folder, "tres", "X", QDateTime(QDate(2026, 12, 16), QTime(0, 0, 1)));
        QCOMPARE(read(folder + "X261215.txt"),
                 QByteArray("15/12/2026 23:59:59 - um\r\n15/12/2026 23:59:59 - dois\r\n"));
        QCOMPARE(read(folder + "X261216.txt"), QByteArray("16/12/2026 00:00:01 - tres\r\n"));
    }

    void emptyPrefixUsesNotificacoes()
    {
        QTemporaryDir dir;
        // This folder has no trailing slash, unlike the others, yet the file must land inside it
        // and not beside it.
        appendDailyLog(dir.path(), "INICIO", "", QDateTime(QDate(2026, 1, 2), QTime(1, 0)));
        QVERIFY(QFile::exists(dir.path() + "/Notificacoes_260102.txt"));
    }

    void uncreatableFolderIsSkipped()
    {
        QTemporaryDir dir;
        QFile blocker(dir.path() + "/file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A path below a plain file can never be created: nothing happens.
        appendDailyLog(dir.path() + "/file/LogPDV", "x", "X", QDateTime::currentDateTime());
        // The call must also return without throwing, unlike the refusals below, which raise
        // SessionError.
        QVERIFY(!QFileInfo(dir.path() + "/file").isDir());
    }

    // The log is a file the module writes for itself: a link in its place
    // (symbolic or hard) is never written through, whatever it leads to,
    // nor is a FIFO, another user's file or a file in a folder the session
    // reads. The line is refused, and the file led to stays byte for byte.
    void refusesWhatItMustNotWrite_data()
    {
        // The kind picks the obstacle to set up. The other column is a piece of the expected
        // message, so a row passes only if the line was refused for the right reason.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("symbolic link to a plant file") << "symlink-plant" << "link simbólico";
        QTest::newRow("symbolic link to a file of no session") << "symlink-other" << "link simbólico";
        QTest::newRow("hard link to the module settings") << "hardlink-module" << "configurações do módulo";
        QTest::newRow("hard link to a plant file") << "hardlink-plant" << "banco da planta";
        // A log has one name: another may be any file.
        QTest::newRow("hard link to a file of no session") << "hardlink-other" << "mais de um nome";
        QTest::newRow("fifo") << "fifo" << "não é um arquivo comum";
        QTest::newRow("in the plant's folder") << "in-plant" << "banco da planta";
        // Read-only to its owner: kept so even for root, who could write it.
        QTest::newRow("read-only file") << "readonly" << "somente leitura";
        if (geteuid() == 0) // only root gives a file away
            QTest::newRow("another user's file") << "owner" << "outro usuário";
    }
    void refusesWhatItMustNotWrite()
    {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString plant = dir.filePath("plant"), logs = dir.filePath("LogPDV");
        QVERIFY(QDir().mkpath(plant) && QDir().mkpath(logs));
        const QString plantFile = plant + "/tulmo_pec.db", module = dir.filePath("module.ini"),
                      other = dir.filePath("outro.txt");
        // The string constructor stops at the first NUL, so that byte has to be appended
        // separately. All three files get the same content, which lets one comparison at the end
        // serve for each.
        QByteArray bytes("SQLite format 3");
        bytes.append('\0').append("[role]\npassword=segredo\n");
        for (const QString &path : {plantFile, module, other}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        recall::files::setSessionInputs(
            {{{"o arquivo de configurações do módulo", QFile::encodeName(module)}},
             {{"na pasta do banco da planta", "um arquivo do banco da planta", QFile::encodeName(plant)}}});
        // Set up straight after the registration, so that a check failing further down, which
        // returns early, still leaves no inputs behind for the next row.
        const auto noInputs = qScopeGuard([] { recall::files::setSessionInputs({}); });
        QString folder = logs;
        // Must be the name the call works out from prefix X and 15 December 2026; otherwise the
        // obstacle would not stand in its way.
        const QString log = logs + "/X261215.txt";
        const QByteArray path = QFile::encodeName(log);
        // Each branch but one puts its obstacle at the log's own path. The in-plant row leaves
        // that path free and changes the folder instead.
        if (kind == "symlink-plant")
            QVERIFY(QFile::link(plantFile, log));
        else if (kind == "symlink-other")
            QVERIFY(QFile::link(other, log));
        else if (kind == "hardlink-module")
            QCOMPARE(::link(QFile::encodeName(module).constData(), path.constData()), 0);
        else if (kind == "hardlink-other")
            QCOMPARE(::link(QFile::encodeName(other).constData(), path.constData()), 0);
        else if (kind == "hardlink-plant")
            QCOMPARE(::link(QFile::encodeName(plantFile).constData(), path.constData()), 0);
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        else if (kind == "in-plant")
            folder = plant;
        else if (kind == "owner" || kind == "readonly") {
            // The file starts with known content, so the last check can notice an append as well
            // as a truncation. It is written before its owner or mode changes, while the test can
            // still write it.
            QFile f(log);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("dele\n");
            f.close();
            if (kind == "owner")
                QCOMPARE(::chown(path.constData(), 65534, 65534), 0); // nobody
            else
                QCOMPARE(::chmod(path.constData(), 0444), 0);
        }
        try {
            appendDailyLog(folder, "lote 7 lido", "X", QDateTime(QDate(2026, 12, 15), QTime(8, 0)));
            // QFAIL returns from the test instead of throwing a SessionError, so the handler below
            // cannot swallow it.
            QFAIL("the line was written");
        } catch (const recall::session::SessionError &e) {
            QVERIFY2(e.message().contains(says), qPrintable(e.message()));
        }
        // A write through a link would show in the file it leads to, not in the link, so all three
        // targets are compared in every row.
        for (const QString &file : {plantFile, module, other})
            QCOMPARE(read(file), bytes);
        QVERIFY(!QFile::exists(plant + "/X261215.txt"));
        if (kind == "owner" || kind == "readonly")
            QCOMPARE(read(log), QByteArray("dele\n"));
    }
};

QTEST_GUILESS_MAIN(TstDailyLog)
#include "tst_dailylog.moc"
