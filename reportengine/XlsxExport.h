// A report as a spreadsheet (XLSX workbook), for people who read, sort and
// filter what the printed report shows.
//
// Sheet "Relatório", first, when the detail band's fields name the labels
// heading their columns (DataField::headings): the report as the page prints
// it. The page header's lines on top, then the detail fields as columns left
// to right under their headings (one row per tier of headings, frozen with
// what is above them), then the rows: where a group starts, the texts of its
// header above the headings (a day's title); the detail line; where a group
// ends, its footer's totals under the columns of the fields they sum; at the
// end the summary's. Values are typed and shown with the formats the page
// prints them with; bands hidden on the page are left out.
//
// Sheet "Dados": a header row with the data pipeline's field names (frozen
// and auto-filtered), then one row per pipeline row and one column per field.
// Numbers are numbers and dates are dates, shown with the display format the
// report prints that field with (the first data field of the layout bound to
// it, detail band first); fields the layout does not print keep a general
// number format and dates "dd/mm/yyyy" (with the time when it is not
// midnight). Sheet "Parâmetros": the page header's texts, one line of the
// header per row, left to right (labels as text, data fields of the first
// row typed as above): the run's parameters as the printed report states them.
//
// How to call it on a report's data: set the report's pipeline (and whatever
// its page header shows: labels' texts, ...) as for printing, keep the rows
// alive, then
//
//     QString error;
//     if (!rpt::exportXlsx(report, fileName, &error))
//         ... error says what failed and on which file ...
//
// No page is laid out. The file is written whole or not at all: a temporary
// file beside it takes its place only once complete.
//
// A caller that puts several files in place together (staged files) writes
// into its own open device instead; `name` is the file's name in messages:
//
//     if (!rpt::exportXlsx(report, &stagedFile, finalName, &error)) ...
//
// Into an output file staged by the module's rules (files/StagedFile.h),
// which the caller then finishes and puts in place:
//
//     if (!rpt::exportXlsx(report, stagedFile, &error)) ...
#pragma once

#include <QDateTime>
#include <QString>

class QIODevice;

namespace recall::files {
class StagedFile;
}

namespace rpt {

class Report;

// A date and time as a spreadsheet's number: days since 30/12/1899, the
// time of day as the fraction (what every workbook writer stores in a cell).
double spreadsheetSerial(const QDateTime &dt);

// The most characters a spreadsheet cell holds.
constexpr int kXlsxCellTextMax = 32767;

// A failure of the workbook writer (libxlsxwriter's lxw_error) in the
// user's words.
QString xlsxErrorText(int lxwError);

bool exportXlsx(Report &report, const QString &fileName, QString *error = nullptr);
// The whole workbook is assembled first, then copied into `device`; on a
// failure the device may hold part of it (the caller discards it).
bool exportXlsx(Report &report, QIODevice *device, const QString &name, QString *error = nullptr);
// The workbook is put at the file's temporary name; a full disk met on the
// way is noted on the file, so its failure() says so.
bool exportXlsx(Report &report, recall::files::StagedFile &file, QString *error = nullptr);

} // namespace rpt
