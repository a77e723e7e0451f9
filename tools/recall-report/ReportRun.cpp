#include "ReportRun.h"
#include "OutputKinds.h"
#include "RunInputs.h"
#include "files/StagedFile.h"
#include "reports/recall/RecallLayout.h"
#include "reports/recall/RecallQuery.h"
#include "reports/recall/RecallRequest.h"
#include "session/ConnectionSettings.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include <QElapsedTimer>
#include <QTextStream>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

namespace recall::tools {

using namespace recall::reports;
using files::CommitGuard;
using files::OutputError;
using files::StagedFile;
using recall::session::SessionError;

namespace {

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
            err() << "\r\033[K"
                  << QStringLiteral("%1 linhas gravadas em %2 s.").arg(n).arg(m_timer.elapsed() / 1000.0, 0, 'f', 1)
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

// The rows kept for the writers that need them all, and the laid-out report
// made once for every drawing output.
class Completed final : public CompletedRun {
public:
    Completed(const RecallRequest &request, std::function<QImage()> logo, std::function<void(const QString &)> status)
        : m_request(request), m_logo(std::move(logo)), m_status(std::move(status))
    {
    }
    rpt::PackedTable &table() { return m_rows; }
    const rpt::DataPipeline &rows() override { return m_rows; }
    RecallReport &report() override
    {
        if (!m_report) {
            m_report.emplace();
            configureRecallReport(*m_report, m_request, &m_rows, m_logo);
            m_report->report().onStatus = m_status;
        }
        return *m_report;
    }

private:
    rpt::PackedTable m_rows;
    RecallRequest m_request;
    std::function<QImage()> m_logo;
    std::function<void(const QString &)> m_status;
    std::optional<RecallReport> m_report;
};

// One output of the run: where it goes and what writes it.
struct Output {
    const OutputKindInfo *kind;
    std::unique_ptr<StagedFile> file;
    std::unique_ptr<OutputWriter> writer;
};

// A writer's failure, told by the file when the disk said why.
[[noreturn]] void rethrowFor(const Output &o, const OutputError &e)
{
    if (o.file->failed())
        throw OutputError(o.file->failure(), false);
    throw e;
}

} // namespace

bool needsGui(const RecallReportArguments &args)
{
    for (const ReportOutput &o : args.outputs)
        if (outputKind(o.kind).needsGui)
            return true;
    return false;
}

int runRecallReport(const RecallReportArguments &args)
{
    Progress progress;
    std::vector<Output> outputs;
    RunInputs inputs;
    try {
        inputs = readRunInputs(args.settingsFile);
        // Every path is looked at before anything is written or the
        // database is read.
        for (const ReportOutput &o : args.outputs) {
            auto file = std::make_unique<StagedFile>(o.path, outputOption(o.kind));
            file->inspect();
            outputs.push_back({&outputKind(o.kind), std::move(file), nullptr});
        }
        for (size_t i = 0; i < outputs.size(); ++i) {
            files::refuseInputs(*outputs[i].file, inputs.inputs);
            for (size_t j = 0; j < i; ++j)
                if (outputs[j].file->destinationKey() == outputs[i].file->destinationKey())
                    throw OutputError(QStringLiteral("%1 \"%2\" e %3 \"%4\" são o mesmo arquivo")
                                          .arg(outputs[j].file->label(), outputs[j].file->shown(),
                                               outputs[i].file->label(), outputs[i].file->shown()),
                                      true);
        }
        // An unwritable folder fails before any database work.
        for (Output &o : outputs) {
            o.file->create();
            o.writer = o.kind->makeWriter(*o.file);
        }
    } catch (const OutputError &e) {
        return fail(e.message(), e.isUsage() ? ExitUsage : ExitFailed);
    }

    const auto &settings = inputs.settings;
    session::GlobalLibrary library;
    RecallQuery query;
    qint64 rows = 0;
    try {
        session::configureSession(library, settings);
        progress.say(QStringLiteral("Conectando..."));
        library.open();
        // On a standby the report is as of its last replayed change.
        if (const QString note = library.standbyNote(); !note.isEmpty()) {
            progress.clear();
            err() << "recall-report: " << note << Qt::endl;
        }
        // The parameters are checked as the report window checks them, and
        // the page header read, whatever the outputs: a lot that is not in
        // the range is refused for every one.
        const RecallValidation checked = validateRecallRequest(library, args.ask(library.getEmpresaCorrente()));
        if (checked.problem) {
            progress.clear();
            const QString option = checked.problem->field == RecallField::Empresa && !args.empresa
                                       ? QStringLiteral("a empresa da sessão")
                                       : optionOf(checked.problem->field);
            return fail(option + QStringLiteral(": ") + checked.problem->message, ExitUsage);
        }
        query.setParameters(checked.request->parameters);
        Completed completed(
            *checked.request, [&library] { return library.getLogotipoEmpresa(); },
            [&progress](const QString &s) { progress.say(s); });
        bool keepRows = false;
        for (Output &o : outputs) {
            keepRows = keepRows || o.kind->keepsRows;
            try {
                o.writer->begin(RecallQuery::columnNames());
            } catch (const OutputError &e) {
                rethrowFor(o, e);
            }
        }
        if (keepRows)
            completed.table().setFields(RecallQuery::columnNames());

        progress.say(QStringLiteral("Consultando..."));
        query.open(library);
        while (query.next()) {
            const QVariantList values = query.row();
            for (Output &o : outputs) {
                try {
                    o.writer->addRow(values);
                } catch (const OutputError &e) {
                    rethrowFor(o, e);
                }
            }
            if (keepRows)
                completed.table().appendRow(values);
            progress.rows(++rows);
        }
        query.close();

        // Every output in full on disk before any is put in place.
        for (Output &o : outputs) {
            try {
                o.writer->write(completed);
            } catch (const OutputError &e) {
                rethrowFor(o, e);
            }
            o.file->finish();
        }
        // Every target still replaceable before the first is renamed: a
        // refusal leaves every old file in place.
        for (Output &o : outputs)
            o.file->recheck();
        CommitGuard guard;
        for (Output &o : outputs)
            o.file->commit();
    } catch (const SessionError &e) {
        progress.clear();
        return fail(e.message(), ExitFailed);
    } catch (const OutputError &e) {
        progress.clear();
        return fail(e.message(), e.isUsage() ? ExitUsage : ExitFailed);
    }
    progress.done(rows);
    if (rows == 0)
        err() << "recall-report: " << noRecordsText() << Qt::endl;
    return ExitOk;
}

} // namespace recall::tools
