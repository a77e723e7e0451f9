#include "reportengine/XlsxExport.h"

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

namespace {

// Spreadsheets count days from 30/12/1899; the fraction is the time of day.
double spreadsheetSerial(const QDateTime &dt)
{
    static const QDate epoch(1899, 12, 30);
    const QTime t = dt.time();
    return double(epoch.daysTo(dt.date())) + (t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0.0);
}

bool isDateValue(const QVariant &v) { return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate; }

QDateTime asDateTime(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
}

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

    // One format object per number-format code; none for the general format.
    lxw_format *format(const QString &code)
    {
        if (code.isEmpty())
            return nullptr;
        auto it = m_formats.find(code);
        if (it != m_formats.end())
            return it.value();
        lxw_format *f = workbook_add_format(m_book);
        format_set_num_format(f, code.toUtf8().constData());
        m_formats.insert(code, f);
        return f;
    }

    lxw_error close()
    {
        lxw_workbook *book = std::exchange(m_book, nullptr);
        return workbook_close(book);
    }

private:
    lxw_workbook *m_book = nullptr;
    lxw_format *m_bold = nullptr;
    QHash<QString, lxw_format *> m_formats;
};

// How one column's values are written: the cell formats of its display
// format, looked up once rather than per cell.
struct CellFormat {
    lxw_format *number = nullptr; // null: general
    lxw_format *date = nullptr; // null: by the value (date, or date and time)
};

// Writes one typed value; a null value leaves the cell empty.
class CellWriter {
public:
    explicit CellWriter(Workbook &book)
        : m_book(book), m_date(book.format(QStringLiteral("dd/mm/yyyy"))),
          m_dateTime(book.format(QStringLiteral("dd/mm/yyyy hh:mm:ss")))
    {
    }

    CellFormat formatOf(const DisplayFormat &fmt)
    {
        CellFormat f;
        (fmt.isDateTime() ? f.date : f.number) = m_book.format(fmt.spreadsheetCode());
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
            const QDateTime dt = asDateTime(v);
            if (!dt.isValid())
                return LXW_NO_ERROR;
            lxw_format *f = fmt.date ? fmt.date : dt.time() == QTime(0, 0) ? m_date : m_dateTime;
            return worksheet_write_number(sheet, row, col, spreadsheetSerial(dt), f);
        }
        if (v.typeId() == QMetaType::Bool)
            return worksheet_write_boolean(sheet, row, col, v.toBool(), nullptr);
        const QByteArray text = v.toString().toUtf8();
        if (text.isEmpty())
            return LXW_NO_ERROR;
        return worksheet_write_string(sheet, row, col, text.constData(), nullptr);
    }

private:
    Workbook &m_book;
    lxw_format *m_date;
    lxw_format *m_dateTime;
};

// A text of the page header and where it stands.
struct HeaderText {
    double top;
    double left;
    QVariant value;
    DisplayFormat format;
};

std::vector<std::vector<HeaderText>> pageHeaderLines(Report &report)
{
    std::vector<HeaderText> texts;
    const DataPipeline *data = report.pipeline();
    Band &band = report.pageHeader();
    for (const auto &e : band.elements()) {
        if (!e->visible)
            continue;
        if (auto *label = dynamic_cast<const Label *>(e.get())) {
            if (!label->text.trimmed().isEmpty())
                texts.push_back({label->top, label->boxMm().left(), label->text, DisplayFormat()});
        } else if (auto *field = dynamic_cast<const DataField *>(e.get())) {
            const QVariant v = data && data->rowCount() > 0 ? data->value(0, field->field) : QVariant();
            texts.push_back({field->box.top(), field->box.left(), v, field->format});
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

QString lxwMessage(lxw_error e) { return QString::fromUtf8(lxw_strerror(e)); }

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
