// Joins the pages of several PDF documents into one file, in a given order.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

class QIODevice;

namespace rpt {

// A page of the joined file: the document it is in and its index there.
struct PdfPageSource {
    int document = 0;
    int page = 0;
};

// Writes to `out` a file of `order`'s pages (of the PDF files `files`); the document information and
// catalog are the first document's. The page contents are copied as they
// are, never compressed again. False with `error` set when a document cannot
// be read or `out` cannot be written.
bool mergePdfPages(const std::vector<QString> &files, const std::vector<PdfPageSource> &order, QIODevice *out,
                   QString *error);

} // namespace rpt
