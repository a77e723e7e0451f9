#include "RecallStatementParts.h"
#include "values/ValueText.h"
#include "RangeParts.h"
#include "RecallQuery.h"
#include "RecallRowOrder.h"
#include "session/Backend.h"
#include "session/SessionError.h"
#include <QSqlQuery>
#include <algorithm>
#include <QScopeGuard>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

namespace recall::reports {

struct RecallStatementParts::Part {
    QDate first;
    QDateTime last; // invalid: the range's own end
    std::vector<QVariantList> rows;
};

namespace {

} // namespace

std::vector<QVariantList> RecallStatementParts::run(const RecallParameters &p, int parts, const QSqlDatabase &db,
                                                    std::stop_token stop)
{
    const session::Backend &backend = m_library.backend();
    const QString text = RecallQuery::statementText(backend);
    // A part other than the last ends on the last second before the next
    // part's first midnight: the server keeps whole seconds, so that is the
    // next midnight, exclusive.
    std::vector<Part> ranges;
    for (const DayPart &days : splitIntoDays(p.dataInicial, p.dataFinal, parts))
        ranges.push_back(
            {days.first, days.last ? QDateTime() : valuetext::wallClock(days.next.addDays(-1), QTime(23, 59, 59)), {}});

    // The parts' own stop: the run's, or the first part's failure.
    std::stop_source partsStop;
    const std::stop_callback follow(stop, [&partsStop] { partsStop.request_stop(); });
    std::mutex failureMutex;
    std::optional<session::SessionError> failure;
    auto fail = [&](const session::SessionError &e) {
        {
            const std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure)
                failure = e;
        }
        // Outside the lock: the parts' connections stop on this thread.
        partsStop.request_stop();
    };
    // The state every part reads: this connection's, held until each part
    // has taken it over (or failed), then ended while the parts read.
    std::unique_ptr<session::ReadTransaction> state = backend.beginRead(db);
    const QString snapshot = state->snapshot();
    std::mutex joinMutex;
    std::condition_variable joinedAll;
    size_t joined = 0;
    auto join = [&] {
        {
            const std::lock_guard<std::mutex> lock(joinMutex);
            ++joined;
        }
        joinedAll.notify_all();
    };
    runPartsBeside(
        ranges.size(),
        [&](size_t i) {
            try {
                readPart(ranges[i], p, text, snapshot, partsStop.get_token(), join);
            } catch (const session::SessionError &e) {
                fail(e);
            } catch (const std::exception &e) {
                fail(RecallQuery::failure(QStringLiteral("Falha ao executar a consulta do relatório"),
                                          session::StatementEnd::Failed, QString::fromLocal8Bit(e.what())));
            }
        },
        [&] {
            std::unique_lock<std::mutex> lock(joinMutex);
            joinedAll.wait(lock, [&] { return joined == ranges.size(); });
            lock.unlock();
            state.reset();
        });
    // A failure the stop caused is not the reason.
    if (stop.stop_requested())
        throw session::SessionError(session::StatementLimit::cancelledText(), session::StatementEnd::Cancelled);
    if (failure)
        throw *failure;

    std::vector<QVariantList> rows;
    for (Part &part : ranges)
        std::move(part.rows.begin(), part.rows.end(), std::back_inserter(rows));
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantList &a, const QVariantList &b) {
        return recallRowBefore(RecallRowKey::of(a), RecallRowKey::of(b));
    });
    // The range's own bounds, as one statement over it hands them out.
    auto day = [&](const char *column, const QDate &d) {
        const int c = RecallQuery::columnIndex(QLatin1String(column));
        return std::pair(c, RecallQuery::normalizedValue(c, backend.bindDay(d)));
    };
    const auto first = day("P_DATA_INICIAL", p.dataInicial);
    const auto last = day("P_DATA_FINAL", p.dataFinal);
    for (QVariantList &row : rows) {
        row[first.first] = first.second;
        row[last.first] = last.second;
    }
    return rows;
}

void RecallStatementParts::readPart(Part &part, const RecallParameters &p, const QString &text,
                                    const QString &snapshot, std::stop_token stop, const std::function<void()> &joined)
{
    // Said once, whether the part took the state over or failed first.
    auto joinedOnce = qScopeGuard(joined);
    if (stop.stop_requested())
        throw session::SessionError(session::StatementLimit::cancelledText(), session::StatementEnd::Cancelled);
    const std::unique_ptr<session::GlobalLibrary::Sibling> sibling = m_library.openSibling(p.codigoEmpresa, stop);
    const std::unique_ptr<session::ReadTransaction> state =
        m_library.backend().beginRead(sibling->database(), snapshot);
    joinedOnce.dismiss();
    joined();
    RecallParameters range = p;
    range.dataInicial = part.first;
    QSqlQuery q(sibling->database());
    q.setForwardOnly(true);
    bool ok = q.prepare(text);
    if (ok) {
        RecallQuery::bindParameters(q, m_library.backend(), range, part.last);
        ok = q.exec();
    }
    const int columns = int(RecallQuery::columnNames().size());
    while (ok && q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << RecallQuery::normalizedValue(c, q.value(c));
        part.rows.push_back(std::move(row));
    }
    if (q.lastError().type() != QSqlError::NoError)
        throw RecallQuery::failure(QStringLiteral("Falha ao executar a consulta do relatório"),
                                   sibling->endOf(q.lastError()), sibling->failureText(q.lastError()));
    q.finish();
}

} // namespace recall::reports
