// A modeless report window keeps the session it was opened with, whatever
// the host does while the window works: every entry point called while a
// report runs, while the lot lookup is open and while the preview exports.
// Two plants per backend tell the sessions apart: plant A's species reads
// "ALFA", plant B's "BETA", so a report or a lookup that went through the
// wrong session shows it.
#include "tests/common/TestPlant.h"
#include "tests/common/ToolOutput.h"
#include "tools/recall-db/PlantAdmin.h"
#include "host/ModuleExports.h"
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <optional>

namespace {

using testplant::at;
const QString kDay1 = QStringLiteral("10/03/2026");
const QString kDay2 = QStringLiteral("11/03/2026");

// Company 1 (and 2, for SetEmpresa), lot 1000 weighed on two days; the
// names carry the plant's tag.
void fillPlant(testplant::Plant &f, const QString &tag)
{
    const QString name = tag.at(0) + tag.mid(1).toLower();
    f.insert(QStringLiteral("tulmo_fis.empresa"),
             {{"codigo_empresa", 1}, {"razao_social", QStringLiteral("Frigorífico %1").arg(name)}});
    f.insert(QStringLiteral("tulmo_fis.empresa"),
             {{"codigo_empresa", 2}, {"razao_social", QStringLiteral("Filial %1").arg(name)}});
    f.insert(QStringLiteral("tulmo_pcp.linha_producao"), {{"id_linha_producao", 10}, {"codigo_empresa", 1}});
    f.insert(QStringLiteral("tulmo_pec.ordem_compra_gado"),
             {{"id_ordem_compra_gado", 100},
              {"id_linha_producao", 10},
              {"codigo_empresa", 1},
              {"nome_pecuarista", QStringLiteral("Pecuarista %1").arg(name)},
              {"propriedade_rural", QStringLiteral("Fazenda %1").arg(name)}});
    f.insert(QStringLiteral("tulmo_pec.especie_gado"),
             {{"id_especie_gado", 1}, {"descricao", tag}, {"pesagem", "B"}, {"etiqueta_quarteio", QVariant()}});
    f.insert(QStringLiteral("tulmo_pec.lote_abate"),
             {{"id_lote_abate", 1000}, {"numero_lote", 7}, {"id_ordem_compra_gado", 100}});
    for (int id : {1, 2}) {
        const char *day = id == 1 ? "2026-03-10" : "2026-03-11";
        f.insert(QStringLiteral("tulmo_pec.registro_abate"), {{"id_registro_abate", id},
                                                              {"data_abate", at(day)},
                                                              {"sequencia_abate", id},
                                                              {"id_carcaca_pesagem", 500 + id},
                                                              {"id_especie", 1},
                                                              {"id_lote_abate", 1000},
                                                              {"codigo_empresa", 1},
                                                              {"motivo_desclassificacao", QVariant()}});
        f.insert(QStringLiteral("tulmo_pec.carcaca_pesagem"), {{"id_carcaca_pesagem", 500 + id},
                                                               {"id_lote_abate", 1000},
                                                               {"id_especie_gado", 1},
                                                               {"peso1", 123.45},
                                                               {"peso2", 111.11}});
        f.insert(QStringLiteral("tulmo.posicao_etiqueta"), {{"id_posicao_etiqueta", id},
                                                            {"tipo", "G"},
                                                            {"operacao", "E"},
                                                            {"id", 500 + id},
                                                            {"data_abate", at(day)},
                                                            {"id_especie_gado", 1},
                                                            {"id_linha_producao", 10},
                                                            {"id_lote_abate", 1000},
                                                            {"numero_lote", 7},
                                                            {"peso", 234.56},
                                                            {"quantidade", 1}});
    }
}

// Makes the report's statements wait on PostgreSQL while it is held: a lock
// on the slaughter table, which the session's own statements do not read.
class SlaughterLock {
public:
    explicit SlaughterLock(const testplant::Plant &plant) : m_name(testplant::uniqueName(QStringLiteral("lock_")))
    {
        QSqlDatabase db = recall::session::openWritableConnection(plant.adminServer, m_name);
        db.transaction();
        QSqlQuery q(db);
        QVERIFY2(q.exec(QStringLiteral("LOCK TABLE tulmo_pec.registro_abate IN ACCESS EXCLUSIVE MODE")),
                 qPrintable(q.lastError().text()));
    }
    ~SlaughterLock()
    {
        release();
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    void release()
    {
        if (std::exchange(m_held, false))
            QSqlDatabase::database(m_name, false).commit();
    }

private:
    QString m_name;
    bool m_held = true;
};

// Runs `fn` on the next modal window whose object name is `name`. A message
// box met meanwhile is noted in `messages` and closed.
QList<QPointer<QTimer>> g_watches;
void onNextModal(const QString &name, std::function<void(QWidget *)> fn, QStringList *messages)
{
    auto *timer = new QTimer;
    g_watches.append(timer);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, name, fn, messages] {
        QWidget *w = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            messages->append(box->text());
            box->close();
        } else if (w && w->objectName() == name) {
            timer->stop();
            timer->deleteLater();
            fn(w);
        }
    });
    timer->start();
}

} // namespace

class TestWindowSession : public QObject {
    Q_OBJECT

    void *m_module = nullptr;
    DBSyncXEFn dbSync = nullptr;
    SetEmpresaFn setEmpresa = nullptr;
    LibExitFn libExit = nullptr;
    GetEmpresaCorrenteFn getEmpresa = nullptr;
    GetDataHoraServidorFn getDataHora = nullptr;
    Ex_F_RRastreabilidadeRecallAbateFn openWindow = nullptr;
    RecallLastErrorFn lastError = nullptr;
    std::map<QString, std::unique_ptr<testplant::Plant>> m_plants; // "sqlite A", "postgres B", ...
    QStringList m_messages; // message boxes the module showed
    QTemporaryDir m_out;

    testplant::Plant &plant(const QString &backend, const char *which)
    {
        return *m_plants.at(backend + QLatin1Char(' ') + QLatin1String(which));
    }
    QString error() const { return QString::fromUtf8(lastError()); }

    void connectTo(const testplant::Plant &p)
    {
        const QByteArray settings = p.settingsText().toLocal8Bit();
        dbSync(nullptr, nullptr, settings.constData());
    }

    // The report windows the module shows.
    static QList<QWidget *> recallWindows()
    {
        QList<QWidget *> found;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("F_RRastreabilidadeRecallAbate") && w->isVisible())
                found << w;
        return found;
    }

    // Opens a modeless window on the host's current session.
    QWidget *openModeless()
    {
        const QList<QWidget *> before = recallWindows();
        openWindow(nullptr, 0);
        for (QWidget *w : recallWindows())
            if (!before.contains(w))
                return w;
        return nullptr;
    }

    static void setDates(QWidget *w)
    {
        w->findChild<QLineEdit *>(QStringLiteral("edtDataInicial"))->setText(kDay1);
        w->findChild<QLineEdit *>(QStringLiteral("edtDataFinal"))->setText(kDay2);
        w->findChild<QLineEdit *>(QStringLiteral("edtDataBase"))->setText(kDay2);
    }

    // One of the entry points the host may call at any time.
    void hostCall(const QString &action, const QString &backend)
    {
        if (action == QLatin1String("DBSyncXE same")) {
            connectTo(plant(backend, "A"));
        } else if (action == QLatin1String("DBSyncXE other")) {
            connectTo(plant(backend, "B"));
        } else if (action == QLatin1String("SetEmpresa")) {
            setEmpresa(2);
        } else if (action == QLatin1String("LibExit")) {
            libExit();
        } else if (action == QLatin1String("GetEmpresaCorrente")) {
            QCOMPARE(getEmpresa(), 1);
        } else if (action == QLatin1String("GetDataHoraServidor")) {
            QVERIFY(getDataHora() > 40000); // a day count of this century
        } else if (action == QLatin1String("Ex_F_RRastreabilidadeRecallAbate")) {
            QWidget *second = openModeless();
            QVERIFY(second);
            second->close();
        } else if (action == QLatin1String("LibExit + DBSyncXE other")) {
            libExit();
            connectTo(plant(backend, "B"));
        } else if (action == QLatin1String("DBSyncXE refused")) {
            const testplant::Plant &b = plant(backend, "B");
            const QByteArray wrong =
                b.settingsText()
                    .replace(QStringLiteral("PASSWORD=") + b.password, QStringLiteral("PASSWORD=errada"))
                    .toLocal8Bit();
            dbSync(nullptr, nullptr, wrong.constData());
            QVERIFY(!error().isEmpty());
            return;
        } else {
            QFAIL(qPrintable(action));
        }
        QCOMPARE(error(), QString());
    }

    // Watches for the preview; once it has laid out the report, exports it
    // to `pdf` (calling `duringExport` while the file dialog is open) and
    // closes it.
    void exportNextPreview(const QString &pdf, std::function<void()> duringExport = {})
    {
        onNextModal(
            QStringLiteral("CF_Preview7"),
            [=, this](QWidget *preview) {
                auto *status = preview->findChild<QLabel *>(QStringLiteral("L_Status"));
                QTRY_VERIFY(status->text().endsWith(QStringLiteral("página(s)")));
                onNextModal(
                    QStringLiteral("dlgExportar"),
                    [=](QWidget *d) {
                        if (duringExport)
                            duringExport();
                        auto *files = static_cast<QFileDialog *>(d);
                        files->selectNameFilter(QStringLiteral("Documento PDF (*.pdf)"));
                        // Typed, as a user does: selectFile() leaves a focused name field as it is.
                        files->setDirectory(QFileInfo(pdf).path());
                        auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                        QVERIFY(name);
                        name->setText(QFileInfo(pdf).fileName());
                        static_cast<QDialog *>(files)->accept(); // QFileDialog::accept(), public on QDialog
                    },
                    &m_messages);
                preview->findChild<QAbstractButton *>(QStringLiteral("B_Exporta"))->click();
                preview->close();
            },
            &m_messages);
    }

    // The text of an exported report, or why there is none.
    static QString reportText(const QString &pdf)
    {
        if (!QFile::exists(pdf))
            return QStringLiteral("(no file %1)").arg(pdf);
        return testtools::toolOutput(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    }

    static QString companyShown(QWidget *window)
    {
        return window->findChild<QComboBox *>(QStringLiteral("comboEmpresa"))->currentText();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_out.isValid());
        for (const QString &backend : testplant::backendNames()) {
            for (const char *which : {"A", "B"}) {
                std::unique_ptr<testplant::Plant> p;
                QVERIFY_THROWS_NO_EXCEPTION(p = testplant::create(backend));
                testplant::guarded([&] { fillPlant(*p, QLatin1String(*which == 'A' ? "ALFA" : "BETA")); });
                m_plants[backend + QLatin1Char(' ') + QLatin1String(which)] = std::move(p);
            }
        }
        m_module = dlopen(RECALL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(m_module, dlerror());
        auto symbol = [this](const char *name) { return dlsym(m_module, name); };
        dbSync = reinterpret_cast<DBSyncXEFn>(symbol("DBSyncXE"));
        setEmpresa = reinterpret_cast<SetEmpresaFn>(symbol("SetEmpresa"));
        libExit = reinterpret_cast<LibExitFn>(symbol("LibExit"));
        getEmpresa = reinterpret_cast<GetEmpresaCorrenteFn>(symbol("GetEmpresaCorrente"));
        getDataHora = reinterpret_cast<GetDataHoraServidorFn>(symbol("GetDataHoraServidor"));
        openWindow = reinterpret_cast<Ex_F_RRastreabilidadeRecallAbateFn>(symbol("Ex_F_RRastreabilidadeRecallAbate"));
        lastError = reinterpret_cast<RecallLastErrorFn>(symbol("RecallLastError"));
        QVERIFY(dbSync && setEmpresa && libExit && getEmpresa && getDataHora && openWindow && lastError);
    }

    void cleanup()
    {
        for (const QPointer<QTimer> &t : std::exchange(g_watches, {}))
            delete t.data();
        for (QWidget *w : recallWindows())
            w->close();
        QTRY_VERIFY(recallWindows().isEmpty());
        libExit();
        m_messages.clear();
    }

    void cleanupTestCase()
    {
        if (m_module)
            dlclose(m_module);
    }

    // The host calls an entry point while a window of plant A works: its
    // report runs (the statement waiting on a lock), its lot lookup is open,
    // or its preview is exporting. The window's work ends as it would have,
    // on plant A; a report asked for afterwards is plant A's too; the host's
    // own calls go to the session the host chose.
    void hostCallsWhileWindowWorks_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("during");
        QTest::addColumn<QString>("action");
        const QStringList all{QStringLiteral("DBSyncXE same"),
                              QStringLiteral("DBSyncXE other"),
                              QStringLiteral("DBSyncXE refused"),
                              QStringLiteral("SetEmpresa"),
                              QStringLiteral("LibExit"),
                              QStringLiteral("GetEmpresaCorrente"),
                              QStringLiteral("GetDataHoraServidor"),
                              QStringLiteral("Ex_F_RRastreabilidadeRecallAbate"),
                              QStringLiteral("LibExit + DBSyncXE other")};
        // The lookup and the export hold no statement: what matters there is
        // the session going away or changing under them.
        const QStringList switching{QStringLiteral("DBSyncXE other"), QStringLiteral("LibExit"),
                                    QStringLiteral("LibExit + DBSyncXE other")};
        for (const QString &backend : testplant::backendNames()) {
            for (const QString &action : all)
                QTest::addRow("%s report %s", qPrintable(backend), qPrintable(action)) << backend << "report" << action;
            for (const char *during : {"lookup", "export"})
                for (const QString &action : switching)
                    QTest::addRow("%s %s %s", qPrintable(backend), during, qPrintable(action))
                        << backend << during << action;
        }
    }
    void hostCallsWhileWindowWorks()
    {
        QFETCH(QString, backend);
        QFETCH(QString, during);
        QFETCH(QString, action);
        connectTo(plant(backend, "A"));
        QCOMPARE(error(), QString());
        QPointer<QWidget> w = openModeless();
        QVERIFY(w);
        QCOMPARE(companyShown(w), QStringLiteral("( 01) Frigorífico Alfa"));
        setDates(w);
        const auto visualiza = [&w] { w->findChild<QAbstractButton *>(QStringLiteral("B_Visualiza"))->click(); };
        const QString file = QString::fromLatin1(QTest::currentDataTag())
                                 .replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-"));
        const QString firstPdf = m_out.filePath(file + QStringLiteral("-1.pdf"));
        bool called = false;

        if (during == QLatin1String("report")) {
            // On SQLite a lock on a plant file would stop the run's own
            // connection from opening: the host calls while that connection
            // opens (a login check with a password hash) and the run goes on
            // after them.
            const bool server = backend == QLatin1String("postgres");
            std::optional<SlaughterLock> lock;
            if (server)
                lock.emplace(plant(backend, "A"));
            bool wasRunning = false;
            QTimer::singleShot(server ? 300 : 0, w, [&] {
                wasRunning = w->findChild<QWidget *>(QStringLiteral("btnCancelar"))->isVisible();
                hostCall(action, backend);
                called = true;
                if (lock)
                    lock->release();
            });
            exportNextPreview(firstPdf);
            visualiza();
            QVERIFY2(wasRunning, qPrintable(m_messages.join(u'|')));
        } else if (during == QLatin1String("export")) {
            exportNextPreview(firstPdf, [&] {
                hostCall(action, backend);
                called = true;
            });
            visualiza();
        } else {
            // The lot lookup, open while the host calls: the pick is checked
            // on the window's plant.
            onNextModal(
                QStringLiteral("F_PesquisaGlobal7"),
                [&](QWidget *d) {
                    hostCall(action, backend);
                    called = true;
                    auto *grid = d->findChild<QTableView *>(QStringLiteral("DBGrid1"));
                    grid->setCurrentIndex(grid->model()->index(0, 0)); // lot 1000
                    d->findChild<QAbstractButton *>(QStringLiteral("B_OK"))->click();
                },
                &m_messages);
            w->findChild<QAbstractButton *>(QStringLiteral("btnLote"))->click();
            QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblLote"))->text(),
                     QStringLiteral("Pecuarista Alfa - Fazenda Alfa"));
            exportNextPreview(firstPdf);
            visualiza();
        }
        QVERIFY(called);
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'|')));
        QString text = reportText(firstPdf);
        QVERIFY2(text.contains(QStringLiteral("ALFA")) && !text.contains(QStringLiteral("BETA")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Frigorífico Alfa")));

        // Asked for again, the report is still plant A's.
        QVERIFY(!w.isNull() && w->isVisible());
        const QString secondPdf = m_out.filePath(file + QStringLiteral("-2.pdf"));
        exportNextPreview(secondPdf);
        visualiza();
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'|')));
        text = reportText(secondPdf);
        QVERIFY2(text.contains(QStringLiteral("ALFA")) && !text.contains(QStringLiteral("BETA")), qPrintable(text));

        // The host's side: finished after LibExit, without a session after a
        // refused DBSyncXE, else on the plant it chose.
        if (action == QLatin1String("LibExit") || action == QLatin1String("DBSyncXE refused")) {
            getEmpresa();
            QVERIFY(!error().isEmpty());
            if (action == QLatin1String("LibExit"))
                QVERIFY2(error().contains(QStringLiteral("LibExit")), qPrintable(error()));
            openWindow(nullptr, 0);
            QVERIFY(!error().isEmpty());
            QCOMPARE(recallWindows(), QList<QWidget *>{w.data()});
        } else {
            const bool other = action.endsWith(QLatin1String("other"));
            QPointer<QWidget> fresh = openModeless();
            QVERIFY2(fresh, qPrintable(error()));
            QCOMPARE(companyShown(fresh), action == QLatin1String("SetEmpresa") ? QStringLiteral("( 02) Filial Alfa")
                                          : other ? QStringLiteral("( 01) Frigorífico Beta")
                                                  : QStringLiteral("( 01) Frigorífico Alfa"));
            fresh->close();
        }
        QCOMPARE(companyShown(w), QStringLiteral("( 01) Frigorífico Alfa"));
        w->close();
        QTRY_VERIFY(w.isNull());
    }
};

QTEST_MAIN(TestWindowSession)
#include "tst_windowsession.moc"
