// The files the module writes for itself (never through a link, never onto
// a file the session reads), and a run's outputs when a folder stops taking
// them halfway: every old file stays, and a temporary file that cannot be
// removed is named.
#include "files/Inputs.h"
#include "files/OwnFile.h"
#include "files/StagedFile.h"
#include "tools/common/StagedOutputs.h"
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace recall;

namespace {

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList temporaries(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral(".recall-report-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TstFiles : public QObject {
    Q_OBJECT

private slots:
    // A file the module replaces for itself (the preview's choices): what
    // is in its place decides. The file a link leads to is never touched.
    void replaceOwnFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says"); // empty: replaced
        QTest::newRow("plain file") << "plain" << "";
        QTest::newRow("no file, no folder yet") << "new" << "";
        QTest::newRow("symbolic link to an input") << "symlink-input" << "link simbólico";
        QTest::newRow("symbolic link to a file of no session") << "symlink-other" << "link simbólico";
        QTest::newRow("hard link to an input") << "hardlink-input" << "configurações do módulo";
        QTest::newRow("in an input folder") << "in-plant" << "banco da planta";
        QTest::newRow("fifo") << "fifo" << "não é um arquivo comum";
        QTest::newRow("read-only to its owner") << "readonly" << "somente leitura";
    }
    void replaceOwnFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString plant = dir.filePath("plant"), module = dir.filePath("module.ini"),
                      other = dir.filePath("outro.ini");
        QVERIFY(QDir().mkpath(plant));
        const QByteArray old("[role]\npassword=segredo\n");
        write(module, old);
        write(other, old);
        files::setSessionInputs(
            {{{"o arquivo de configurações do módulo", QFile::encodeName(module)}},
             {{"na pasta do banco da planta", "um arquivo do banco da planta", QFile::encodeName(plant)}}});
        const auto noInputs = qScopeGuard([] { files::setSessionInputs({}); });
        QString path = dir.filePath("config/recall/preview.ini");
        if (kind != "new")
            QVERIFY(QDir().mkpath(dir.filePath("config/recall")));
        const QByteArray encoded = QFile::encodeName(path);
        if (kind == "plain" || kind == "readonly")
            write(path, "old\n");
        if (kind == "readonly")
            QCOMPARE(::chmod(encoded.constData(), 0444), 0);
        else if (kind == "symlink-input")
            QVERIFY(QFile::link(module, path));
        else if (kind == "symlink-other")
            QVERIFY(QFile::link(other, path));
        else if (kind == "hardlink-input")
            QCOMPARE(::link(QFile::encodeName(module).constData(), encoded.constData()), 0);
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
        else if (kind == "in-plant")
            path = plant + "/preview.ini";

        QString error;
        const bool written = files::replaceOwnFile(QFile::encodeName(path), "[janela]\nmaximizada=true\n", &error);
        QVERIFY2(written == says.isEmpty(), qPrintable(error));
        QVERIFY2(error.contains(says), qPrintable(error));
        if (written)
            QCOMPARE(read(path), QByteArray("[janela]\nmaximizada=true\n"));
        else if (kind == "readonly")
            QCOMPARE(read(path), QByteArray("old\n"));
        QCOMPARE(read(module), old);
        QCOMPARE(read(other), old);
        QVERIFY(!QFile::exists(plant + "/preview.ini"));
        QCOMPARE(temporaries(QFileInfo(path).path()), QStringList());
    }

    // The second output's folder stops taking files once both are written:
    // the run stops before any is put in place, every old file stays, the
    // temporary files are removed where they can be, and the one that
    // cannot is named in the error.
    void folderClosedMidRunLeavesOldFilesAndNamesWhatIsLeft()
    {
        if (::geteuid() == 0) {
            // Root writes any folder: the run is this program again, as nobody.
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                     QCoreApplication::applicationFilePath(),
                     QStringLiteral("folderClosedMidRunLeavesOldFilesAndNamesWhatIsLeft")});
            if (!p.waitForStarted())
                QSKIP("setpriv is not here to run this as another user");
            QVERIFY(p.waitForFinished(60000));
            const QString out = QString::fromLocal8Bit(p.readAll());
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(out));
            return;
        }
        QTemporaryDir dir;
        const QString a = dir.filePath("a"), b = dir.filePath("b");
        QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
        write(a + "/r.csv", "old\n");
        write(b + "/r.pdf", "old\n");
        tools::StagedOutputs staged;
        QString message;
        const auto reopen = qScopeGuard([&] { ::chmod(QFile::encodeName(b).constData(), 0755); });
        try {
            staged.stage({{"--csv", QFile::encodeName(a + "/r.csv")}, {"--pdf", QFile::encodeName(b + "/r.pdf")}},
                         {});
            for (size_t i = 0; i < staged.size(); ++i) {
                staged.at(i).device()->write("new\n");
                staged.at(i).finish();
            }
            QCOMPARE(::chmod(QFile::encodeName(b).constData(), 0555), 0);
            staged.commit();
            QFAIL("put in place in a folder that no longer takes files");
        } catch (const files::OutputError &e) {
            message = staged.abandon(e.message());
        }
        QCOMPARE(read(a + "/r.csv"), QByteArray("old\n"));
        QCOMPARE(read(b + "/r.pdf"), QByteArray("old\n"));
        QCOMPARE(temporaries(a), QStringList());
        const QStringList left = temporaries(b);
        QCOMPARE(left.size(), 1);
        QVERIFY2(message.contains(b) && message.contains("não aceita mais gravação"), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("o arquivo temporário \"%1/%2\" não pôde ser removido").arg(b, left[0])),
                 qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TstFiles)
#include "tst_files.moc"
