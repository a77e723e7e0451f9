#include "ReportRun.h"
#include "reports/recall/RecallCsvWriter.h"
#include "reports/recall/RecallHeaderTexts.h"
#include "reports/recall/RecallLayoutSink.h"
#include "reports/recall/RecallQuery.h"
#include "session/ConnectionSettings.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace recall::tools {

using namespace recall::reports;
using recall::session::SessionError;

namespace {

std::unique_ptr<RecallRowSink> makeCsv(const QString &path) { return std::make_unique<RecallCsvFile>(path); }

// Adding an output is one line here and its option in RecallReportArguments.
// The laid-out outputs have no factory: they share one layout sink, which
// lays the report out once the header texts are known.
constexpr OutputKind kOutputs[] = {
    {"csv", false, makeCsv},
    {"pdf", true, nullptr},
    {"archive", true, nullptr},
};

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// Progress on a terminal only: batch logs stay clean.
class Progress {
public:
    Progress() : m_on(isatty(fileno(stderr)) != 0) { m_timer.start(); }
    void say(const QString &text)
    {
        if (m_on)
            err() << "\r\033[K" << text << Qt::flush;
    }
    void rows(qint64 n)
    {
        if (m_on && (n % 500 == 0))
            say(QStringLiteral("%1 linhas gravadas...").arg(n));
    }
    void done(qint64 n)
    {
        if (m_on)
            err() << "\r\033[K" << QStringLiteral("%1 linhas gravadas em %2 s.")
                                       .arg(n)
                                       .arg(m_timer.elapsed() / 1000.0, 0, 'f', 1)
                  << Qt::endl;
    }
    void clear()
    {
        if (m_on)
            err() << "\r\033[K" << Qt::flush;
    }

private:
    bool m_on;
    QElapsedTimer m_timer;
};

int fail(const QString &message, int status)
{
    err() << "recall-report: " << message << Qt::endl;
    return status;
}

} // namespace

const OutputKind *outputKind(const QString &name)
{
    for (const OutputKind &k : kOutputs)
        if (name == QLatin1String(k.name))
            return &k;
    return nullptr;
}

bool needsGui(const RecallReportArguments &args)
{
    for (const auto &[kind, path] : args.outputs)
        if (const OutputKind *k = outputKind(kind); k && k->needsGui)
            return true;
    return false;
}

int runRecallReport(const RecallReportArguments &args)
{
    QFile file(args.settingsFile);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("--settings: não foi possível ler %1: %2")
                        .arg(QDir::toNativeSeparators(args.settingsFile), file.errorString()),
                    ExitUsage);
    // The same text the host hands over, in the system's 8-bit encoding.
    const auto settings = session::ConnectionSettings::parse(QString::fromLocal8Bit(file.readAll()));
    file.close();

    std::vector<std::unique_ptr<RecallRowSink>> sinks;
    auto layout = std::make_unique<RecallLayoutSink>();
    RecallLayoutSink *layoutSink = layout.get();
    for (const auto &[kind, path] : args.outputs) {
        const OutputKind *k = outputKind(kind);
        if (!k)
            return fail(QStringLiteral("--%1: saída não suportada").arg(kind), ExitUsage);
        if (k->make)
            sinks.push_back(k->make(path));
        else
            layout->addOutput(kind == QLatin1String("pdf") ? RecallLayoutSink::Kind::Pdf
                                                           : RecallLayoutSink::Kind::Archive,
                              path);
    }
    if (!layout->isEmpty())
        sinks.push_back(std::move(layout));
    else
        layoutSink = nullptr;

    Progress progress;
    session::GlobalLibrary library;
    RecallQuery query;
    qint64 rows = 0;
    try {
        // Outputs first: an unwritable path fails before any database work.
        for (auto &s : sinks)
            s->begin(RecallQuery::columnNames());
        library.setDatabase(settings.serverName());
        library.setUserName(settings.userName());
        library.setPassword(settings.password());
        library.setParam(QStringLiteral("DEFAULT COMPANY"), settings.defaultCompany());
        progress.say(QStringLiteral("Conectando..."));
        library.open();
        const double empresa = args.empresa ? *args.empresa : double(library.getEmpresaCorrente());
        query.setParameters(args.parameters(empresa));
        if (layoutSink) {
            // The page header as the report window would write it.
            layoutSink->setHeaderTexts(loadHeaderTexts(library, empresa, args.lote, args.sequencia));
            layoutSink->setLotFooterVisible(args.agrupamento == 1);
            layoutSink->setLogoProvider([&library] { return library.getLogotipoEmpresa(); });
            layoutSink->setStatusCallback([&progress](const QString &s) { progress.say(s); });
        }
        progress.say(QStringLiteral("Consultando..."));
        query.open(library);
        while (query.next()) {
            const QVariantList values = query.row();
            for (auto &s : sinks)
                s->addRow(values);
            progress.rows(++rows);
        }
        query.close();
        for (auto &s : sinks)
            s->finish();
    } catch (const SessionError &e) {
        progress.clear();
        for (auto &s : sinks)
            s->discard();
        return fail(e.message(), ExitFailed);
    } catch (const RecallOutputError &e) {
        progress.clear();
        for (auto &s : sinks)
            s->discard();
        return fail(e.message(), ExitFailed);
    }
    progress.done(rows);
    return ExitOk;
}

} // namespace recall::tools
