/*
 * Runs one trace from parsed arguments to finished files. Control passes through runRecallTrace in
 * a fixed order: the settings are read and the output targets staged, the session is opened, the
 * lots are gathered and validated, the trace is built, the outputs are written to their staged
 * files, and the set is committed last. The StagedOutputs object spans both try blocks, so an
 * error caught in either one goes through its abandon() for the text shown. Refused arguments
 * return ExitUsage, and differences found in a finished trace add messages without changing the
 * exit status.
 */
#include "TraceRun.h"
#include "reports/recall/RecallLotOrigin.h"
#include "reports/recalllayout/RecallRequest.h"
#include "reports/trace/RecallTraceBuilder.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include "tools/common/RunInputs.h"
#include "tools/common/StagedOutputs.h"
#include <QStringList>
#include <algorithm>

namespace recall::tools {

using namespace recall::reports;
using files::OutputError;
using session::SessionError;

namespace {

const QString kProgram = QStringLiteral("recall-trace");

// Hands back the status it was given, so a caller can report and leave in a single return
// statement.
int fail(const QString &message, int status)
{
    sayError(kProgram, message);
    return status;
}

} // namespace

bool traceNeedsGui(const RecallTraceArguments &args)
{
    // One Pdf output among several is enough; an empty list gives false.
    return std::any_of(args.outputs.begin(), args.outputs.end(),
                       [](const TraceOutput &o) { return o.kind == trace::TraceOutputKind::Pdf; });
}

int runRecallTrace(const RecallTraceArguments &args)
{
    // These three are declared outside the try blocks because the second block and the catch
    // handlers still need them after the first block has ended.
    TerminalStatus status;
    StagedOutputs staged;
    RunInputs inputs;
    try {
        inputs = readRunInputs(args.settingsFile);
        // Every path is looked at before anything is written or the
        // database is read.
        QList<OutputTarget> targets;
        // Targets are appended in the order of args.outputs; the writing loop below relies on this
        // when it takes staged.at(i) for output i.
        for (const TraceOutput &o : args.outputs)
            targets.append({traceOutputOption(o.kind), o.path});
        staged.stage(targets, inputs.inputs);
    } catch (const OutputError &e) {
        return fail(staged.abandon(e.message()), e.isUsage() ? ExitUsage : ExitFailed);
    }

    session::GlobalLibrary library;
    bool balanced = true;
    size_t inconsistencies = 0;
    // Starts with the lots given in the arguments. Lots found through a pecuarista or propriedade
    // are appended later, so the given ones keep their order and come first.
    std::vector<qint64> lots = args.lotes;
    try {
        openRunSession(library, inputs.settings, status, kProgram);
        // Each lot is checked as the report checks its lot: one that has no
        // slaughter record of the company in those dates is refused with the
        // report's words, and nothing is written.
        std::optional<RecallRequest> request;
        QStringList lotTexts;
        QStringList sharedFarms;
        if (!args.pecuaristas.isEmpty() || !args.propriedades.isEmpty()) {
            // The names take the lots the window's pick lists for the
            // company and dates, checked as the report checks them first.
            RecallAsk whole = args.ask(library.getEmpresaCorrente(), 0);
            whole.sequencia = 0; // a sequence is checked with each lot found
            const RecallValidation scope = validateRecallRequest(library, whole);
            if (scope.problem) {
                status.clear();
                return fail(refusalText(*scope.problem, args.empresa.has_value()), ExitUsage);
            }
            // scope.request may be dereferenced here because a scope with a problem has already
            // returned.
            const RecallParameters &p = scope.request->parameters;
            const RecallLookupScope where{qint64(p.codigoEmpresa), p.dataInicial, p.dataFinal, p.dataBase};
            const OriginChoice chosen = lotsOfOrigin(lotsOfScope(library, where), args.pecuaristas, args.propriedades);
            if (!chosen.problem.isEmpty()) {
                status.clear();
                return fail(chosen.problem, ExitUsage);
            }
            // A lot can be both given and found through a name, and the search keeps it from being
            // added again: with 5 and 7 given and 7 and 9 found, the list becomes 5, 7, 9.
            for (const LotOrigin &l : chosen.lots)
                if (std::find(lots.begin(), lots.end(), l.id) == lots.end())
                    lots.push_back(l.id);
            sharedFarms = chosen.sharedFarms;
        }
        for (qint64 lot : lots) {
            const RecallValidation checked = validateRecallRequest(library, args.ask(library.getEmpresaCorrente(), lot));
            if (checked.problem) {
                status.clear();
                QString text = refusalText(*checked.problem, args.empresa.has_value());
                // With several lots in the run the refusal alone would not tell which one it
                // concerns, so the number is added when the lot or its sequence is the refused
                // field.
                if (checked.problem->field == RecallField::Lote || checked.problem->field == RecallField::Sequencia)
                    text += QStringLiteral(" (lote %1)").arg(lot);
                return fail(text, ExitUsage);
            }
            // The first lot's request supplies the parameters and header for the whole trace; the
            // later ones contribute their lote text.
            if (!request)
                request = checked.request;
            lotTexts << checked.request->header.lote;
        }
        // request is set by the first pass of the loop above, so this relies on lots holding at
        // least one entry.
        RecallHeaderTexts header = request->header;
        header.lote = lotTexts.join(QStringLiteral("; "));
        // A farm name several suppliers share took the lots of each.
        for (const QString &farm : sharedFarms)
            header.lote += QStringLiteral(" (propriedade de mais de um pecuarista: %1)").arg(farm);
        for (const QString &farm : sharedFarms)
            sayError(kProgram, QStringLiteral("propriedade de mais de um pecuarista, todos rastreados: %1").arg(farm));

        status.say(QStringLiteral("Rastreando..."));
        const trace::RecallTrace traced = trace::buildRecallTrace(
            library.connection(), library.backend(), request->parameters, header, lots, {},
            [&status](int done, int total) {
                status.say(QStringLiteral("Rastreando: %1 de %2 lotes...").arg(done).arg(total));
            });
        // Both results are copied out because the trace ends with this try block, while they are
        // reported after the outputs are in place.
        balanced = traced.balanced();
        inconsistencies = traced.section(trace::TraceSectionId::Inconsistencias).rows.size();

        // Every output in full on disk before any is put in place.
        for (qsizetype i = 0; i < args.outputs.size(); ++i) {
            files::StagedFile &file = staged.at(size_t(i));
            status.say(QStringLiteral("Gravando %1...").arg(file.shown()));
            // Caught here first because this is where the failing staged file is known; the outer
            // handler receives just the error.
            try {
                trace::writeTrace(traced, args.outputs[i].kind, file);
            } catch (const OutputError &e) {
                StagedOutputs::rethrow(file, e);
            }
            file.finish();
        }
        staged.commit();
    } catch (const SessionError &e) {
        status.clear();
        return fail(staged.abandon(e.message()), ExitFailed);
    } catch (const OutputError &e) {
        status.clear();
        return fail(staged.abandon(e.message()), e.isUsage() ? ExitUsage : ExitFailed);
    }
    // The time is shown with one decimal: 3 lots in 12.34 seconds give "3 lote(s) rastreado(s) em
    // 12.3 s."
    status.close(QStringLiteral("%1 lote(s) rastreado(s) em %2 s.").arg(lots.size()).arg(status.seconds(), 0,
                                                                                             'f', 1));
    // The outputs hold the details; standard error says there are some.
    if (!balanced)
        sayError(kProgram, QStringLiteral("a conferência não fecha com o relatório: veja a seção Conferência."));
    if (inconsistencies > 0)
        sayError(kProgram, QStringLiteral("%1 registro(s) impossível(is) de conciliar: veja a seção Inconsistências.")
                               .arg(inconsistencies));
    // A trace that does not balance or has inconsistencies still ends with ExitOk, since its
    // outputs were written.
    return ExitOk;
}

} // namespace recall::tools
