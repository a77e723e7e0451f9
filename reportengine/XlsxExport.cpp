#include "reportengine/XlsxExport.h"
#include "values/ValueText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <algorithm>
#include <utility>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/StagedFile.h"

#include <xlsxwriter.h>

#include "reportengine/Report.h"

namespace rpt {

// Spreadsheets count days from 30/12/1899; the fraction is the time of day.
double spreadsheetSerial(const QDateTime &dt)
{
    static const QDate epoch(1899, 12, 30);
    const QTime t = dt.time();
    return double(epoch.daysTo(dt.date())) + (t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0.0);
}

QString xlsxErrorText(int lxwError)
{
    switch (lxw_error(lxwError)) {
    case LXW_NO_ERROR:
        return {};
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("memória insuficiente para montar a planilha.");
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("o arquivo da planilha não pôde ser criado.");
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("um arquivo temporário da planilha não pôde ser criado ou lido (pasta temporária "
                              "cheia ou sem permissão).");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("a planilha não pôde ser gravada no arquivo (disco cheio ou sem permissão?).");
    case LXW_ERROR_32_STRING_LENGTH_EXCEEDED:
    case LXW_ERROR_128_STRING_LENGTH_EXCEEDED:
    case LXW_ERROR_255_STRING_LENGTH_EXCEEDED:
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("um texto passa do tamanho que uma célula de planilha comporta (%1 caracteres).")
            .arg(kXlsxCellTextMax);
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
    case LXW_ERROR_SHEETNAME_ALREADY_USED:
        return QStringLiteral("o nome de uma aba da planilha não é válido.");
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return QStringLiteral("a planilha passa do número de linhas ou colunas que uma aba comporta.");
    default:
        break;
    }
    return QStringLiteral("a biblioteca de planilhas falhou (erro %1).").arg(lxwError);
}

namespace {

bool isDateValue(const QVariant &v) { return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate; }

// The format the layout prints a field with: the first data field bound to
// it, detail band first, then group bands, then page and summary bands.
DisplayFormat printedFormat(Report &report, const QString &field)
{
    std::vector<Band *> bands{&report.detail()};
    for (int g = 0; g < report.groupCount(); ++g) {
        bands.push_back(&report.group(g).header);
        bands.push_back(&report.group(g).footer);
    }
    bands.push_back(&report.pageHeader());
    bands.push_back(&report.pageFooter());
    bands.push_back(&report.summary());
    for (Band *band : bands)
        for (const auto &e : band->elements())
            if (auto *f = dynamic_cast<const DataField *>(e.get()))
                if (f->field.compare(field, Qt::CaseInsensitive) == 0)
                    return f->format;
    return DisplayFormat();
}

class Workbook {
public:
    explicit Workbook(const QByteArray &path)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows go to disk as written
        m_book = workbook_new_opt(path.constData(), &options);
        if (m_book) {
            m_bold = workbook_add_format(m_book);
            format_set_bold(m_bold);
        }
    }
    ~Workbook()
    {
        if (m_book)
            workbook_close(m_book);
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    bool isValid() const { return m_book != nullptr; }
    lxw_worksheet *addSheet(const QString &name) { return workbook_add_worksheet(m_book, name.toUtf8().constData()); }
    lxw_format *bold() const { return m_bold; }

    // One format object per number-format code and weight; none for the
    // general format in normal weight.
    lxw_format *format(const QString &code, bool bold = false)
    {
        if (code.isEmpty() && !bold)
            return nullptr;
        if (code.isEmpty())
            return m_bold;
        const QString key = (bold ? QStringLiteral("b:") : QStringLiteral("n:")) + code;
        auto it = m_formats.find(key);
        if (it != m_formats.end())
            return it.value();
        lxw_format *f = workbook_add_format(m_book);
        format_set_num_format(f, code.toUtf8().constData());
        if (bold)
            format_set_bold(f);
        m_formats.insert(key, f);
        return f;
    }

    // Bold, centred across its cell and the blank ones after it that carry
    // the same format: a heading over the columns it spans.
    lxw_format *heading()
    {
        if (!m_heading) {
            m_heading = workbook_add_format(m_book);
            format_set_bold(m_heading);
            format_set_align(m_heading, LXW_ALIGN_CENTER_ACROSS);
            format_set_border(m_heading, LXW_BORDER_THIN);
        }
        return m_heading;
    }

    lxw_error close()
    {
        lxw_workbook *book = std::exchange(m_book, nullptr);
        return workbook_close(book);
    }

private:
    lxw_workbook *m_book = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_heading = nullptr;
    QHash<QString, lxw_format *> m_formats;
};

// How one column's values are written: the cell formats of its display
// format, looked up once rather than per cell.
struct CellFormat {
    lxw_format *number = nullptr; // null: general
    lxw_format *date = nullptr; // null: by the value (date, or date and time)
    lxw_format *text = nullptr; // null: plain
    bool bold = false;
};

// Writes one typed value; a null value leaves the cell empty.
class CellWriter {
public:
    explicit CellWriter(Workbook &book)
        : m_book(book), m_date(book.format(QStringLiteral("dd/mm/yyyy"))),
          m_dateTime(book.format(QStringLiteral("dd/mm/yyyy hh:mm:ss"))),
          m_boldDate(book.format(QStringLiteral("dd/mm/yyyy"), true)),
          m_boldDateTime(book.format(QStringLiteral("dd/mm/yyyy hh:mm:ss"), true))
    {
    }

    CellFormat formatOf(const DisplayFormat &fmt, bool bold = false)
    {
        CellFormat f;
        if (fmt.isDateTime()) {
            f.date = m_book.format(fmt.spreadsheetCode(), bold);
            if (bold && fmt.spreadsheetCode().isEmpty())
                f.date = nullptr; // by the value, in bold
        } else {
            f.number = m_book.format(fmt.spreadsheetCode(), bold);
        }
        f.text = bold ? m_book.bold() : nullptr;
        f.bold = bold;
        return f;
    }

    lxw_error write(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, const QVariant &v, const CellFormat &fmt)
    {
        if (v.isNull())
            return LXW_NO_ERROR;
        if (isNumeric(v)) {
            const double d = v.toDouble();
            if (!std::isfinite(d))
                return LXW_NO_ERROR;
            return worksheet_write_number(sheet, row, col, d, fmt.number);
        }
        if (isDateValue(v)) {
            const QDateTime dt = recall::valuetext::asDateTime(v);
            if (!dt.isValid())
                return LXW_NO_ERROR;
            const bool midnight = dt.time() == QTime(0, 0);
            lxw_format *f = fmt.date   ? fmt.date
                            : fmt.bold ? (midnight ? m_boldDate : m_boldDateTime)
                                       : (midnight ? m_date : m_dateTime);
            return worksheet_write_number(sheet, row, col, spreadsheetSerial(dt), f);
        }
        if (v.typeId() == QMetaType::Bool)
            return worksheet_write_boolean(sheet, row, col, v.toBool(), fmt.text);
        const QByteArray text = v.toString().toUtf8();
        if (text.isEmpty())
            return LXW_NO_ERROR;
        return worksheet_write_string(sheet, row, col, text.constData(), fmt.text);
    }

private:
    Workbook &m_book;
    lxw_format *m_date;
    lxw_format *m_dateTime;
    lxw_format *m_boldDate;
    lxw_format *m_boldDateTime;
};

// A text of the page header and where it stands.
struct HeaderText {
    double top;
    double left;
    QVariant value;
    DisplayFormat format;
};

// The texts of a band (labels, and data fields of `row`) in lines, top to
// bottom, each left to right; only those above `belowTop` mm.
std::vector<std::vector<HeaderText>> bandLines(const Band &band, const DataPipeline *data, int row,
                                               double belowTop = qInf())
{
    std::vector<HeaderText> texts;
    for (const auto &e : band.elements()) {
        if (!e->visible)
            continue;
        if (auto *label = dynamic_cast<const Label *>(e.get())) {
            if (!label->text.trimmed().isEmpty() && label->top < belowTop)
                texts.push_back({label->top, label->boxMm().left(), label->text, DisplayFormat()});
        } else if (auto *field = dynamic_cast<const DataField *>(e.get())) {
            if (field->box.top() >= belowTop)
                continue;
            const QVariant v = data && row >= 0 && row < data->rowCount() ? data->value(row, field->field) : QVariant();
            texts.push_back({field->box.top(), field->box.left(), field->shownValue(v), field->format});
        }
    }
    std::stable_sort(texts.begin(), texts.end(),
                     [](const HeaderText &a, const HeaderText &b) { return a.top < b.top; });
    // Texts whose tops lie within 2 mm of a line's first text share its line
    // (captions and values of different sizes sit a little apart).
    std::vector<std::vector<HeaderText>> lines;
    for (const HeaderText &t : texts) {
        if (lines.empty() || t.top - lines.back().front().top > 2.0)
            lines.emplace_back();
        lines.back().push_back(t);
    }
    for (auto &line : lines)
        std::stable_sort(line.begin(), line.end(),
                         [](const HeaderText &a, const HeaderText &b) { return a.left < b.left; });
    return lines;
}

// The page header's lines: the run's parameters, from the first row.
std::vector<std::vector<HeaderText>> pageHeaderLines(Report &report)
{
    return bandLines(report.pageHeader(), report.pipeline(), 0);
}

QString lxwMessage(lxw_error e) { return xlsxErrorText(e); }

// Sheet "Relatório": the report as printed, in cells. The page header's
// lines, then the detail band's fields as columns left to right under their
// headings (one row per tier, a heading centred over the columns it spans),
// then the rows as the page prints them: each group's header texts above its
// headings where the group starts, the detail line, and the group footers'
// totals in the columns of the fields they sum where the group ends. Bands
// hidden on the page are left out here too. Only for reports whose detail
// fields name their headings.
class ReportSheet {
public:
    ReportSheet(Report &report, Workbook &book, CellWriter &cells)
        : m_report(report), m_data(*report.pipeline()), m_book(book), m_cells(cells)
    {
        for (const auto &e : report.detail().elements())
            if (auto *f = dynamic_cast<const DataField *>(e.get()); f && f->visible)
                m_columns.push_back(f);
        std::stable_sort(m_columns.begin(), m_columns.end(),
                         [](const DataField *a, const DataField *b) { return a->box.left() < b->box.left(); });
    }

    bool wanted() const
    {
        return std::any_of(m_columns.begin(), m_columns.end(), [](const DataField *f) { return !f->headings.empty(); });
    }

    // The reason of a failure, else empty.
    QString write(lxw_worksheet *sheet)
    {
        m_sheet = sheet;
        const FormatLocale locale = FormatLocale::from(m_report.locale);
        // Each column as wide as its lowest heading and its first rows as printed.
        for (size_t c = 0; c < m_columns.size(); ++c) {
            const DataField *f = m_columns[c];
            int width = 0;
            if (!f->headings.empty())
                width = int(f->headings.back()->text.size());
            const int field = m_data.fieldIndex(f->field);
            for (int r = 0; r < qMin(m_data.rowCount(), 200) && field >= 0; ++r)
                width = qMax(width, int(f->format.format(m_data.value(r, field), locale).size()));
            worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), qBound(6, width + 2, 60), nullptr);
            m_formats.push_back(m_cells.formatOf(f->format));
            m_fields.push_back(field);
        }

        for (const auto &line : pageHeaderLines(m_report))
            writeLine(line, false);
        ++m_row; // a blank line under the parameters, as the page's rule
        writeHeadings();
        worksheet_freeze_panes(m_sheet, m_row, 0);

        const int groups = m_report.groupCount();
        std::vector<int> breakFields;
        for (int g = 0; g < groups; ++g) {
            breakFields.push_back(m_data.fieldIndex(m_report.group(g).breakField));
            if (breakFields.back() < 0)
                return QStringLiteral("o grupo \"%1\" quebra pelo campo \"%2\", que não existe.")
                    .arg(m_report.group(g).name, m_report.group(g).breakField);
        }
        m_sums.assign(size_t(groups) + 1, {});
        for (int g = 0; g < groups; ++g)
            collectSums(m_report.group(g).footer, size_t(g));
        collectSums(m_report.summary(), size_t(groups));

        const int rows = m_data.rowCount();
        for (int r = 0; r < rows && !m_e && !m_overflow; ++r) {
            const int level = r == 0 ? 0 : groupBreakLevel(m_data, breakFields, r);
            if (r > 0)
                for (int g = groups - 1; g >= level; --g)
                    closeGroup(m_report.group(g).footer, size_t(g));
            if (r == 0 || level < groups)
                for (int g = level; g < groups; ++g)
                    openGroup(m_report.group(g), size_t(g), r);
            for (auto &sums : m_sums)
                for (Sum &s : sums)
                    if (s.field >= 0)
                        s.value += RunningSum::addend(m_data.value(r, s.field));
            if (m_report.detail().visible)
                writeDetail(r);
        }
        if (rows > 0) {
            for (int g = groups - 1; g >= 0; --g)
                closeGroup(m_report.group(g).footer, size_t(g));
            closeGroup(m_report.summary(), size_t(groups));
        }
        if (m_overflow)
            return QStringLiteral("as linhas do relatório passam do limite de uma planilha.");
        return m_e ? lxwMessage(m_e) : QString();
    }

private:
    struct Sum {
        const RunningSum *element;
        int field;
        int column; // -1: no printed column of that field
        double value = 0;
    };

    void writeHeadings()
    {
        size_t tiers = 0;
        for (const DataField *f : m_columns)
            tiers = qMax(tiers, f->headings.size());
        // A column's last heading stands on the lowest tier, the others from
        // the top down: a heading over several columns keeps one tier.
        for (size_t t = 0; t < tiers && room(); ++t) {
            const Label *previous = nullptr;
            for (size_t c = 0; c < m_columns.size() && !m_e; ++c) {
                const auto &h = m_columns[c]->headings;
                const Label *label = nullptr;
                if (!h.empty() && t == tiers - 1)
                    label = h.back();
                else if (t + 1 < h.size())
                    label = h[t];
                if (label && label == previous) // centred across with the text before it
                    m_e = worksheet_write_blank(m_sheet, m_row, lxw_col_t(c), m_book.heading());
                else if (label)
                    m_e = worksheet_write_string(m_sheet, m_row, lxw_col_t(c), label->text.toUtf8().constData(),
                                                 m_book.heading());
                previous = label;
            }
            ++m_row;
        }
    }

    void collectSums(const Band &band, size_t level)
    {
        for (const auto &e : band.elements()) {
            auto *s = dynamic_cast<const RunningSum *>(e.get());
            if (!s || !s->visible)
                continue;
            int column = -1;
            for (size_t c = 0; c < m_columns.size() && column < 0; ++c)
                if (m_columns[c]->field.compare(s->field, Qt::CaseInsensitive) == 0)
                    column = int(c);
            m_sums[level].push_back({s, m_data.fieldIndex(s->field), column});
        }
    }

    void openGroup(Group &group, size_t level, int row)
    {
        for (Sum &s : m_sums[level])
            s.value = 0;
        if (!group.header.visible)
            return;
        // Its texts above the column headings it repeats on the page.
        double headingsTop = qInf();
        for (const DataField *f : m_columns)
            for (const Label *l : f->headings)
                if (l->band() == &group.header)
                    headingsTop = qMin(headingsTop, l->top);
        for (const auto &line : bandLines(group.header, &m_data, row, headingsTop))
            writeLine(line, true);
    }

    // Texts of a band's line in the next row, from the first column on.
    void writeLine(const std::vector<HeaderText> &line, bool bold)
    {
        if (!room())
            return;
        lxw_col_t col = 0;
        for (const HeaderText &t : line)
            if (!m_e)
                m_e = m_cells.write(m_sheet, m_row, col++, t.value, m_cells.formatOf(t.format, bold));
        ++m_row;
    }

    bool room()
    {
        m_overflow = m_overflow || m_row >= LXW_ROW_MAX;
        return !m_overflow;
    }

    void closeGroup(const Band &footer, size_t level)
    {
        if (!footer.visible || m_sums[level].empty() || !room())
            return;
        bool any = false;
        for (const Sum &s : m_sums[level]) {
            if (s.column < 0 || m_e)
                continue;
            m_e = m_cells.write(m_sheet, m_row, lxw_col_t(s.column), QVariant(s.value),
                                m_cells.formatOf(s.element->format, true));
            any = true;
        }
        if (any)
            ++m_row;
    }

    void writeDetail(int row)
    {
        if (!room())
            return;
        for (size_t c = 0; c < m_columns.size() && !m_e; ++c)
            if (m_fields[c] >= 0)
                m_e = m_cells.write(m_sheet, m_row, lxw_col_t(c), m_data.value(row, m_fields[c]), m_formats[c]);
        ++m_row;
    }

    Report &m_report;
    const DataPipeline &m_data;
    Workbook &m_book;
    CellWriter &m_cells;
    std::vector<const DataField *> m_columns; // left to right
    std::vector<int> m_fields; // their field indexes, -1: none
    std::vector<CellFormat> m_formats;
    std::vector<std::vector<Sum>> m_sums; // per group, outer first, then the summary's
    lxw_worksheet *m_sheet = nullptr;
    lxw_row_t m_row = 0;
    lxw_error m_e = LXW_NO_ERROR;
    bool m_overflow = false;
};

// Writes the whole workbook to `path`; the reason of a failure, else empty.
QString writeWorkbook(Report &report, const QString &path)
{
    const DataPipeline *data = report.pipeline();
    if (!data)
        return QStringLiteral("o relatório não tem dados.");
    const int rows = data->rowCount();
    const int fields = data->fieldCount();
    if (rows + 1 > LXW_ROW_MAX)
        return QStringLiteral("%1 linhas passam do limite de uma planilha.").arg(rows);
    if (fields > LXW_COL_MAX)
        return QStringLiteral("%1 colunas passam do limite de uma planilha.").arg(fields);

    Workbook book(QFile::encodeName(path));
    if (!book.isValid())
        return QStringLiteral("a planilha não pôde ser iniciada.");
    CellWriter cells(book);
    const FormatLocale locale = FormatLocale::from(report.locale);

    if (ReportSheet printed(report, book, cells); printed.wanted()) {
        if (const QString reason = printed.write(book.addSheet(QStringLiteral("Relatório"))); !reason.isEmpty())
            return reason;
    }

    lxw_worksheet *sheet = book.addSheet(QStringLiteral("Dados"));
    std::vector<CellFormat> formats;
    formats.reserve(size_t(fields));
    for (int c = 0; c < fields; ++c) {
        const DisplayFormat printed = printedFormat(report, data->fieldName(c));
        formats.push_back(cells.formatOf(printed));
        // Wide enough for the name and the first rows as printed.
        int width = int(data->fieldName(c).size());
        for (int r = 0; r < qMin(rows, 200); ++r)
            width = qMax(width, int(printed.format(data->value(r, c), locale).size()));
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), qBound(6, width + 2, 60), nullptr);
    }
    lxw_error e = LXW_NO_ERROR;
    for (int c = 0; c < fields && !e; ++c)
        e = worksheet_write_string(sheet, 0, lxw_col_t(c), data->fieldName(c).toUtf8().constData(), book.bold());
    for (int r = 0; r < rows && !e; ++r)
        for (int c = 0; c < fields && !e; ++c)
            e = cells.write(sheet, lxw_row_t(r + 1), lxw_col_t(c), data->value(r, c), formats[size_t(c)]);
    if (e)
        return lxwMessage(e);
    worksheet_freeze_panes(sheet, 1, 0);
    if (fields > 0)
        worksheet_autofilter(sheet, 0, 0, lxw_row_t(rows), lxw_col_t(fields - 1));

    lxw_worksheet *params = book.addSheet(QStringLiteral("Parâmetros"));
    lxw_row_t row = 0;
    for (const auto &line : pageHeaderLines(report)) {
        lxw_col_t col = 0;
        for (const HeaderText &t : line)
            if (!e)
                e = cells.write(params, row, col++, t.value, cells.formatOf(t.format));
        ++row;
    }
    worksheet_set_column(params, 0, 0, 24, nullptr);
    worksheet_set_column(params, 1, 6, 18, nullptr);
    if (e)
        return lxwMessage(e);
    if (const lxw_error closed = book.close())
        return lxwMessage(closed);
    return QString();
}

bool failed(QString *error, const QString &name, const QString &reason)
{
    if (error)
        *error =
            QStringLiteral("Não foi possível gravar a planilha \"%1\": %2").arg(QDir::toNativeSeparators(name), reason);
    return false;
}

} // namespace

bool exportXlsx(Report &report, const QString &fileName, QString *error)
{
    // The workbook is written beside its destination and renamed over it once
    // complete, so a failure never leaves a partial file under the name.
    const QFileInfo target(fileName);
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return failed(error, fileName, temp.errorString());
    temp.close();
    if (const QString reason = writeWorkbook(report, temp.fileName()); !reason.isEmpty())
        return failed(error, fileName, reason);

    // Keep the permissions of a file being replaced; a new one gets the usual
    // read-for-all (the temporary file is private to its owner).
    const QFileDevice::Permissions permissions =
        target.exists() ? QFile::permissions(fileName)
                        : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                              | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    temp.setPermissions(permissions);
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(fileName).constData()) != 0)
        return failed(error, fileName, QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false);
    if (error)
        error->clear();
    return true;
}

bool exportXlsx(Report &report, QIODevice *device, const QString &name, QString *error)
{
    // The writer needs a file of its own: a private temporary one, copied
    // into the device once complete.
    QTemporaryFile temp;
    if (!temp.open())
        return failed(error, name, temp.errorString());
    temp.close();
    if (const QString reason = writeWorkbook(report, temp.fileName()); !reason.isEmpty())
        return failed(error, name, reason);
    if (!temp.open())
        return failed(error, name, temp.errorString());
    char buffer[1 << 16];
    for (qint64 n; (n = temp.read(buffer, sizeof buffer)) > 0;)
        if (device->write(buffer, n) != n)
            return failed(error, name, device->errorString());
    if (temp.error() != QFileDevice::NoError)
        return failed(error, name, temp.errorString());
    if (error)
        error->clear();
    return true;
}

bool exportXlsx(Report &report, recall::files::StagedFile &file, QString *error)
{
    QString why;
    errno = 0;
    if (exportXlsx(report, file.writePath(), &why))
        return true;
    if (errno == ENOSPC || errno == EDQUOT)
        file.noteError(errno);
    // Messages name the file the user chose, not its temporary name.
    if (error)
        *error = why.replace(file.writePath(), file.shown());
    return false;
}

} // namespace rpt
