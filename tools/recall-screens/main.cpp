// Takes the README's pictures of the recall report window: the window on a
// plant, its lot lookup and the preview of its report, each saved as PNG by
// the program itself (run it on a display, e.g. under scripts/with-xvfb.sh).
#include "lookup/SessionDialogs.h"
#include "reports/recallwindow/TF_RRastreabilidadeRecallAbate.h"
#include "reports/recalllayout/RecallRequest.h"
#include "reports/tracewindow/RecallTraceWindow.h"
#include "session/ConnectionSettings.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include "ui/Messages.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

using namespace recall;

namespace {

int fail(const QString &message)
{
    QTextStream(stderr) << "recall-screens: " << message << Qt::endl;
    return 1;
}

// Waits for the next modal window, lets it settle, saves it and closes it.
void shootNextModal(const QString &file, int settleMs, bool *saved)
{
    // Polls, because the click that opens the window is held until the window closes; call this
    // before that click. The timer has no parent and deletes itself once a modal window is found.
    auto *timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        timer->stop();
        timer->deleteLater();
        // With w as context the shot is dropped if the window is destroyed first, and *saved keeps
        // its old value. The pointer must stay valid until then; closing the window lets the click
        // that opened it return.
        QTimer::singleShot(settleMs, w, [=] {
            *saved = w->grab().save(file);
            w->close();
        });
    });
    timer->start();
}

} // namespace

// Opens the library once and takes the pictures in two event loops, first the report window with
// its two modal windows, then the optional trace. Returns 2 for missing arguments and 1 for a
// failure, including a message raised by the module.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int s = int(args.indexOf(QStringLiteral("--settings")));
    const int o = int(args.indexOf(QStringLiteral("--out")));
    // Both options must be present and followed by another argument.
    if (s < 0 || s + 1 >= args.size() || o < 0 || o + 1 >= args.size()) {
        std::fputs("uso: recall-screens --settings ARQUIVO --out PASTA [--lote ID]\n", stderr);
        return 2;
    }
    session::ConnectionSettings settings;
    try {
        settings = session::ConnectionSettings::readFile(args[s + 1]); // as recall-report reads it
    } catch (const session::SessionError &e) {
        return fail(QStringLiteral("--settings: %1").arg(e.message()));
    }
    const QDir out(args[o + 1]);
    if (!out.exists() && !QDir().mkpath(out.path()))
        return fail(QStringLiteral("--out: não foi possível criar %1").arg(out.path()));

    session::GlobalLibrary library;
    session::configureSession(library, settings);
    QString error;
    // A message box would wait for an answer nobody gives, so the text is kept and OK returned; a
    // later message overwrites an earlier one.
    ui::setMessageHandler(
        [&](QWidget *, ui::MessageKind, const QString &, const QString &text, QMessageBox::StandardButtons) {
            error = text;
            return QMessageBox::Ok;
        });
    try {
        library.open();
    } catch (const session::SessionError &e) {
        return fail(e.message());
    }
    lookup::createModuleDialogs(library);
    bool ok = true;
    {
        reports::TF_RRastreabilidadeRecallAbate window([&library] { return &library; });
        window.Executa(false);
        // Fires 400 ms later, inside app.exec() below, which gives the window time to paint.
        QTimer::singleShot(400, &window, [&] {
            ok = window.grab().save(out.filePath(QStringLiteral("recall-window.png"))) && ok;
            bool lookupSaved = false, previewSaved = false;
            // Armed before the click, since the click does not return until the modal window is
            // closed; the two flags are read after both clicks.
            shootNextModal(out.filePath(QStringLiteral("recall-lot-lookup.png")), 400, &lookupSaved);
            window.findChild<QToolButton *>(QStringLiteral("btnLote"))->click();
            shootNextModal(out.filePath(QStringLiteral("recall-preview.png")), 1500, &previewSaved);
            window.B_Visualiza()->click();
            ok = ok && lookupSaved && previewSaved;
            window.close();
            app.quit();
        });
        app.exec();
    }
    // The trace of one lot (--lote N), over the plant's last 31 days, at the
    // section that shows where its quarters went.
    if (const int l = int(args.indexOf(QStringLiteral("--lote"))); ok && l >= 0 && l + 1 < args.size()) {
        trace::TraceRequest request;
        request.parameters.dataFinal = QDate::currentDate();
        request.parameters.dataInicial = request.parameters.dataFinal.addDays(-31);
        request.parameters.dataBase = request.parameters.dataFinal;
        request.header = reports::headerForAll();
        request.lots = {args[l + 1].toLongLong()};
        request.subject = QStringLiteral("Lote %1").arg(args[l + 1]);
        auto *tracer = trace::RecallTraceWindow::open([&library] { return &library; }, request, nullptr);
        tracer->resize(1240, 640);
        // The event loop below runs until the build ends and the picture is taken; the extra 400
        // ms let the newly chosen tab paint.
        QObject::connect(tracer, &trace::RecallTraceWindow::buildEnded, &app, [&] {
            if (auto *tabs = tracer->findChild<QTabWidget *>())
                tabs->setCurrentIndex(int(trace::TraceSectionId::Quartos));
            QTimer::singleShot(400, &app, [&] {
                // No picture is taken when the build ended without a trace, and ok becomes false.
                ok = tracer->trace() && tracer->grab().save(out.filePath(QStringLiteral("trace-window.png")));
                tracer->close();
                app.quit();
            });
        });
        app.exec();
    }
    // Destroyed while the library they were created with is still alive.
    lookup::destroyModuleDialogs();
    // A message from the module makes the run fail even when the pictures were saved.
    if (!error.isEmpty())
        return fail(error);
    return ok ? 0 : fail(QStringLiteral("uma das imagens não foi gravada"));
}
