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

// Writes to `out` a file of `order`'s pages (of the PDF files `files`), each
// page at most once; pages not in `order` are left out. The document
// information, catalog and file identifier are the first document's. One
// document is read at a time and its pages' objects written out before the
// next is opened, so memory holds one document's objects, not all of them.
// Page contents, fonts and pictures are copied as they are, never
// compressed again. False with `error` set when a document cannot be read,
// `order` does not match their pages, or `out` cannot be written.
bool mergePdfPages(const std::vector<QString> &files, const std::vector<PdfPageSource> &order, QIODevice *out,
                   QString *error);

} // namespace rpt
