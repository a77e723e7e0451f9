#include "ReportRun.h"
#include "OutputKinds.h"
#include "tools/common/RunInputs.h"
#include "tools/common/StagedOutputs.h"
#include "files/StagedFile.h"
#include "reports/recalllayout/RecallReport.h"
#include "reports/recall/RecallQuery.h"
#include "reports/recalllayout/RecallRequest.h"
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
using files::OutputError;
using files::StagedFile;
using recall::session::SessionError;

namespace {

const QString kProgram = QStringLiteral("recall-report");

// Rows written, on a terminal only.
class Progress : public TerminalStatus {
public:
    void rows(qint64 n)
    {
        if (isOn() && (n % 500 == 0))
            say(QStringLiteral("%1 linhas gravadas...").arg(n));
    }
    void done(qint64 n)
    {
        close(QStringLiteral("%1 linhas gravadas em %2 s.").arg(n).arg(seconds(), 0, 'f', 1));
    }
};

int fail(const QString &message, int status)
{
    sayError(kProgram, message);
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
    StagedFile *file;
    std::unique_ptr<OutputWriter> writer;
};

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
    StagedOutputs staged;
    std::vector<Output> outputs; // writing into the staged files
    RunInputs inputs;
    try {
        inputs = readRunInputs(args.settingsFile);
        // Every path is looked at before anything is written or the
        // database is read.
        QList<OutputTarget> targets;
        for (const ReportOutput &o : args.outputs)
            targets.append({outputOption(o.kind), o.path});
        staged.stage(targets, inputs.inputs);
        for (qsizetype i = 0; i < args.outputs.size(); ++i) {
            const OutputKindInfo &kind = outputKind(args.outputs[i].kind);
            outputs.push_back({&kind, &staged.at(size_t(i)), kind.makeWriter(staged.at(size_t(i)))});
        }
    } catch (const OutputError &e) {
        return fail(staged.abandon(e.message()), e.isUsage() ? ExitUsage : ExitFailed);
    }

    const auto &settings = inputs.settings;
    session::GlobalLibrary library;
    RecallQuery query;
    qint64 rows = 0;
    try {
        openRunSession(library, settings, progress, kProgram);
        // The parameters are checked as the report window checks them, and
        // the page header read, whatever the outputs: a lot that is not in
        // the range is refused for every one.
        const RecallValidation checked = validateRecallRequest(library, args.ask(library.getEmpresaCorrente()));
        if (checked.problem) {
            progress.clear();
            return fail(refusalText(*checked.problem, args.empresa.has_value()), ExitUsage);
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
                StagedOutputs::rethrow(*o.file, e);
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
                    StagedOutputs::rethrow(*o.file, e);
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
                StagedOutputs::rethrow(*o.file, e);
            }
            o.file->finish();
        }
        // Every target still replaceable before the first is renamed: a
        // refusal leaves every old file in place.
        staged.commit();
    } catch (const SessionError &e) {
        progress.clear();
        return fail(staged.abandon(e.message()), ExitFailed);
    } catch (const OutputError &e) {
        progress.clear();
        return fail(staged.abandon(e.message()), e.isUsage() ? ExitUsage : ExitFailed);
    }
    progress.done(rows);
    if (rows == 0)
        sayError(kProgram, noRecordsText());
    return ExitOk;
}

} // namespace recall::tools
