#pragma once
// A workbook read back with openpyxl (Debian's python3-openpyxl), as JSON:
// the sheets in order and, per sheet, its frozen cell, filter range and
// every non-empty cell's value, type and number format.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QtDebug>

namespace testtools {

inline QJsonObject readWorkbook(const QString &path)
{
    static const char *const reader = R"PY(
import json, sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames}
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            v = c.value
            if isinstance(v, datetime.datetime):
                v = v.isoformat()
            cells[c.coordinate] = {"v": v, "t": type(c.value).__name__, "f": c.number_format}
    out[ws.title] = {"freeze": ws.freeze_panes, "filter": ws.auto_filter.ref, "cells": cells,
                     "rows": ws.max_row}
print(json.dumps(out))
)PY";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(reader), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning().noquote() << p.readAllStandardError();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// One attribute of a cell: "v" value, "t" type, "f" number format; empty
// when the cell is.
inline QString workbookCell(const QJsonObject &sheet, const QString &ref, const char *what)
{
    return sheet[QStringLiteral("cells")][ref][QLatin1String(what)].toVariant().toString();
}

} // namespace testtools
