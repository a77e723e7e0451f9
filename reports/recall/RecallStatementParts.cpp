#include "RecallStatementParts.h"
#include "RangeParts.h"
#include "RecallQuery.h"
#include "session/Backend.h"
#include "session/SessionError.h"
#include <QSqlQuery>
#include <algorithm>
#include <exception>

namespace recall::reports {

struct RecallStatementParts::Part {
    QDate first;
    QDateTime last; // invalid: the range's own end
    std::vector<QVariantList> rows;
};

namespace {

// The statement's order: company, day, lot number, sequence, species; a
// missing value after every other one.
bool before(const QVariantList &a, const QVariantList &b)
{
    static const std::array<int, 5> keys{
        RecallQuery::columnIndex(QStringLiteral("CODIGO_EMPRESA")),
        RecallQuery::columnIndex(QStringLiteral("DATA_ABATE")),
        RecallQuery::columnIndex(QStringLiteral("NUMERO_LOTE")),
        RecallQuery::columnIndex(QStringLiteral("SEQUENCIA_ABATE")),
        RecallQuery::columnIndex(QStringLiteral("ID_ESPECIE_GADO")),
    };
    for (const int k : keys) {
        const QVariant &x = a[k];
        const QVariant &y = b[k];
        if (x.isNull() || y.isNull()) {
            if (x.isNull() != y.isNull())
                return y.isNull();
            continue;
        }
        if (x.metaType().id() == QMetaType::QDateTime) {
            if (x.toDateTime() != y.toDateTime())
                return x.toDateTime() < y.toDateTime();
        } else if (x.toDouble() != y.toDouble()) {
            return x.toDouble() < y.toDouble();
        }
    }
    return false;
}

} // namespace

std::vector<QVariantList> RecallStatementParts::run(const RecallParameters &p, int parts)
{
    const QString text = RecallQuery::statementText(m_library.backend());
    // A part other than the last ends on the last second before the next
    // part's first midnight: the server keeps whole seconds, so that is the
    // next midnight, exclusive.
    std::vector<Part> ranges;
    for (const DayPart &days : splitIntoDays(p.dataInicial, p.dataFinal, parts))
        ranges.push_back(
            {days.first, days.last ? QDateTime() : QDateTime(days.next.addDays(-1), QTime(23, 59, 59)), {}});

    runPartsAtOnce(ranges.size(), [&](size_t i) {
        try {
            readPart(ranges[i], p, text);
        } catch (const std::exception &e) {
            fail(QStringLiteral("Falha ao executar a consulta do relatório: %1").arg(QString::fromLocal8Bit(e.what())));
        }
    });
    if (!m_failure.isNull())
        throw session::SessionError(m_failure);

    std::vector<QVariantList> rows;
    for (Part &part : ranges)
        std::move(part.rows.begin(), part.rows.end(), std::back_inserter(rows));
    std::stable_sort(rows.begin(), rows.end(), before);
    // The range's own bounds, as one statement over it hands them out.
    const session::Backend &backend = m_library.backend();
    auto day = [&](const char *column, const QDate &d) {
        const int c = RecallQuery::columnIndex(QLatin1String(column));
        return std::pair(c, RecallQuery::normalizedValue(c, backend.bindDateTime(d.startOfDay())));
    };
    const auto first = day("P_DATA_INICIAL", p.dataInicial);
    const auto last = day("P_DATA_FINAL", p.dataFinal);
    for (QVariantList &row : rows) {
        row[first.first] = first.second;
        row[last.first] = last.second;
    }
    return rows;
}

void RecallStatementParts::readPart(Part &part, const RecallParameters &p, const QString &text)
{
    std::unique_ptr<session::GlobalLibrary::Sibling> sibling;
    try {
        sibling = m_library.openSibling(p.codigoEmpresa);
    } catch (const session::SessionError &e) {
        fail(e.message());
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_cancelled) {
            if (m_failure.isNull())
                m_failure = session::StatementLimit::cancelledText();
            return;
        }
        m_open.push_back(sibling.get());
    }
    RecallParameters range = p;
    range.dataInicial = part.first;
    QString failure;
    {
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
        if (q.lastError().type() != QSqlError::NoError) {
            const QString stopped = sibling->failureText(q.lastError());
            failure = stopped == session::errorLine(q.lastError())
                          ? QStringLiteral("Falha ao executar a consulta do relatório: %1").arg(stopped)
                          : stopped;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_open.erase(std::find(m_open.begin(), m_open.end(), sibling.get()));
    }
    if (!failure.isNull())
        fail(failure);
}

// The first failure is the one reported; the parts still running stop (and
// their own failures, a consequence, are not).
void RecallStatementParts::fail(const QString &failure)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failure.isNull())
        m_failure = failure;
    stopParts();
}

void RecallStatementParts::cancel()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    stopParts();
}

void RecallStatementParts::stopParts()
{
    m_cancelled = true;
    for (session::GlobalLibrary::Sibling *s : m_open)
        s->cancel();
}

} // namespace recall::reports
