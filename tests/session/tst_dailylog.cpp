#include "session/DailyLog.h"
#include <QTemporaryDir>
#include <QtTest>

using recall::session::appendDailyLog;

class TstDailyLog : public QObject {
    Q_OBJECT

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void linesByMessage_data()
    {
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray stamp = "15/12/2026 08:05:09 - ";
        QTest::newRow("INICIO alone") << "INICIO carga" << QByteArray("INICIO carga\r\n");
        QTest::newRow("FIM adds empty line") << "FIM carga" << QByteArray("FIM carga\r\n\r\n");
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
        appendDailyLog(dir.path() + "/LogPDV/", msg, "Carga", now);
        QCOMPARE(read(dir.path() + "/LogPDV/Carga261215.txt"), expected);
    }

    void appendsAndSplitsByDay()
    {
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
        QVERIFY(!QFileInfo(dir.path() + "/file").isDir());
    }
};

QTEST_GUILESS_MAIN(TstDailyLog)
#include "tst_dailylog.moc"
