#include "PdfMerge_p.h"

#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <stdexcept>
#include <string>
#include <utility>

// qpdf reads each document (its parser, cross-reference and stream handling
// are well tried); the joined file is written here because qpdf's writer
// wants every object of the output in one open document, which for a long
// report meant all the parts' objects in memory at once. The writing is the
// plain part of the format: numbered objects, a page tree, a catalog, the
// cross-reference table and the trailer, no encryption and no object streams.

namespace rpt {

namespace {

std::runtime_error failure(const QString &why) { return std::runtime_error(why.toStdString()); }

// The joined file as it goes out: its objects numbered from 1 in the order
// they are made, their places kept for the cross-reference table.
class PdfOutput {
public:
    explicit PdfOutput(QIODevice *out) : m_out(out) { }

    int newNumber()
    {
        m_offsets.push_back(-1);
        return int(m_offsets.size());
    }

    // The text of the object being written, appended to by the caller.
    QByteArray &beginObject(int number)
    {
        m_offsets.at(size_t(number) - 1) = m_written + m_buffer.size();
        m_buffer += QByteArray::number(number);
        m_buffer += " 0 obj\n";
        return m_buffer;
    }

    void endObject()
    {
        m_buffer += "\nendobj\n";
        if (m_buffer.size() >= kFlushAt)
            flush();
    }

    void writeHeader(const std::string &version)
    {
        m_buffer += "%PDF-";
        m_buffer += version.empty() ? std::string("1.4") : version;
        // Bytes above 127 tell transfer programs the file is binary.
        m_buffer += "\n%\xe2\xe3\xcf\xd3\n";
    }

    // The cross-reference table and the trailer; every numbered object must
    // have been written.
    void finish(int root, int info, const std::string &id)
    {
        const qint64 xref = m_written + m_buffer.size();
        m_buffer += "xref\n0 ";
        m_buffer += QByteArray::number(qsizetype(m_offsets.size()) + 1);
        m_buffer += "\n0000000000 65535 f \n";
        for (size_t i = 0; i < m_offsets.size(); ++i) {
            if (m_offsets[i] < 0)
                throw failure(QStringLiteral("objeto %1 não escrito").arg(i + 1));
            m_buffer += QByteArray::number(m_offsets[i]).rightJustified(10, '0');
            m_buffer += " 00000 n \n";
            if (m_buffer.size() >= kFlushAt)
                flush();
        }
        m_buffer += "trailer\n<< /Size ";
        m_buffer += QByteArray::number(qsizetype(m_offsets.size()) + 1);
        m_buffer += " /Root ";
        m_buffer += QByteArray::number(root);
        m_buffer += " 0 R";
        if (info > 0) {
            m_buffer += " /Info ";
            m_buffer += QByteArray::number(info);
            m_buffer += " 0 R";
        }
        if (!id.empty()) {
            m_buffer += " /ID ";
            m_buffer += id;
        }
        m_buffer += " >>\nstartxref\n";
        m_buffer += QByteArray::number(xref);
        m_buffer += "\n%%EOF\n";
        flush();
    }

private:
    static constexpr qsizetype kFlushAt = 1 << 20;

    void flush()
    {
        if (m_out->write(m_buffer) != m_buffer.size())
            throw failure(m_out->errorString());
        m_written += m_buffer.size();
        m_buffer.resize(0); // keeps the capacity for the next megabyte
    }

    QIODevice *m_out;
    QByteArray m_buffer;
    qint64 m_written = 0;
    std::vector<qint64> m_offsets; // object n at m_offsets[n - 1]
};

// Copies objects of one document into the joined file, each once, under
// the joined file's numbers; what an object refers to is copied after it.
// Font subsets keep their six-letter tags unless an earlier document used
// the same tag: each part's writer names its subsets after its own object
// numbers, so parts name different subsets alike, which the PDF rules (and
// readers that look fonts up by name) do not allow in one file.
class DocumentCopier {
public:
    DocumentCopier(PdfOutput &out, int pageTree, std::set<std::string> &usedTags)
        : m_out(out), m_pageTree(pageTree), m_usedTags(usedTags)
    {
    }

    // The document's page tree nodes become the joined file's single one:
    // its pages' /Parent, and anything else that pointed at a node, point
    // there. (Attributes the nodes passed down are on the pages by now.)
    void mapPageTree(QPDFObjectHandle node)
    {
        if (!node.isIndirect() || !m_numbers.try_emplace(node.getObjGen(), m_pageTree).second)
            return;
        for (QPDFObjectHandle kid : node.getKey("/Kids").aitems())
            if (kid.isDictionary() && kid.getKey("/Type").isNameAndEquals("/Pages"))
                mapPageTree(kid);
    }

    // The object and all it refers to, written out; its number in the joined file.
    int copy(QPDFObjectHandle object)
    {
        int number = 0;
        if (object.isIndirect()) {
            number = numberOf(object);
        } else {
            number = m_out.newNumber();
            m_pending.emplace_back(object, number);
        }
        while (!m_pending.empty()) {
            auto [next, n] = std::move(m_pending.front());
            m_pending.pop_front();
            write(next, n);
        }
        return number;
    }

private:
    int numberOf(QPDFObjectHandle &object)
    {
        const auto [at, added] = m_numbers.try_emplace(object.getObjGen(), 0);
        if (added) {
            at->second = m_out.newNumber();
            m_pending.emplace_back(object, at->second);
        }
        return at->second;
    }

    void write(QPDFObjectHandle &object, int number)
    {
        QByteArray &to = m_out.beginObject(number);
        if (object.isStream()) {
            // Raw: still compressed as the document has it.
            const std::shared_ptr<Buffer> data = object.getRawStreamData();
            writeDictionary(object.getDict(), to, data->getSize());
            to += "\nstream\n";
            to.append(reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize()));
            to += "\nendstream";
        } else if (object.isDictionary()) {
            writeDictionary(object, to, -1);
        } else {
            writeValue(object, to, true);
        }
        m_out.endObject();
    }

    // A stream's dictionary (with `streamLength` >= 0) gets the length of
    // the data as copied, not the document's, which may be another object.
    void writeDictionary(QPDFObjectHandle dictionary, QByteArray &to, qint64 streamLength)
    {
        to += "<<";
        for (auto [key, value] : dictionary.ditems()) {
            if (streamLength >= 0 && key == "/Length")
                continue;
            if (value.isDirectNull())
                continue; // a null entry is an absent one
            to += ' ';
            to += QPDFObjectHandle::newName(key).unparse();
            to += ' ';
            if ((key == "/BaseFont" || key == "/FontName") && value.isName() && !value.isIndirect())
                to += QPDFObjectHandle::newName(retagged(value.getName())).unparse();
            else
                writeValue(value, to, false);
        }
        if (streamLength >= 0) {
            to += " /Length ";
            to += QByteArray::number(streamLength);
        }
        to += " >>";
    }

    // A subset's name ("/ABCDEF+Font") with the tag this file gives it.
    std::string retagged(const std::string &name)
    {
        const bool subset = name.size() > 8 && name[7] == '+'
            && std::all_of(name.begin() + 1, name.begin() + 7, [](char c) { return c >= 'A' && c <= 'Z'; });
        if (!subset)
            return name;
        const std::string tag = name.substr(1, 6);
        auto at = m_tags.find(tag);
        if (at == m_tags.end()) {
            std::string fresh = tag;
            while (m_usedTags.count(fresh) > 0) {
                // The next tag in alphabetical order, Z carrying over as in counting.
                for (size_t i = 6; i-- > 0;) {
                    if (fresh[i] != 'Z') {
                        ++fresh[i];
                        break;
                    }
                    fresh[i] = 'A';
                }
            }
            m_usedTags.insert(fresh);
            at = m_tags.emplace(tag, fresh).first;
        }
        return '/' + at->second + name.substr(7);
    }

    // `top`: the object itself, not a reference to it.
    void writeValue(QPDFObjectHandle value, QByteArray &to, bool top)
    {
        if (value.isIndirect() && !top) {
            to += QByteArray::number(numberOf(value));
            to += " 0 R";
            return;
        }
        switch (value.getTypeCode()) {
        case ::ot_array: {
            to += '[';
            bool first = true;
            for (QPDFObjectHandle item : value.aitems()) {
                if (!first)
                    to += ' ';
                first = false;
                writeValue(item, to, false);
            }
            to += ']';
            break;
        }
        case ::ot_dictionary:
            writeDictionary(value, to, -1);
            break;
        case ::ot_stream:
            throw failure(QStringLiteral("fluxo direto")); // streams are always indirect objects
        default:
            to += value.unparse(); // a number, name, string, boolean or null as the document wrote it
        }
    }

    PdfOutput &m_out;
    const int m_pageTree;
    std::map<QPDFObjGen, int> m_numbers; // the document's objects -> the joined file's
    std::deque<std::pair<QPDFObjectHandle, int>> m_pending; // numbered, not yet written
    std::set<std::string> &m_usedTags; // by every document so far
    std::map<std::string, std::string> m_tags; // this document's subset tags -> the file's
};

} // namespace

bool mergePdfPages(const std::vector<QString> &files, const std::vector<PdfPageSource> &order, QIODevice *out,
                   QString *error)
{
    try {
        if (files.empty())
            throw failure(QStringLiteral("nenhuma página"));
        // A document's page -> its place in `order`, or -1: left out (a part
        // given no pages still has the blank one a new document starts with).
        std::vector<std::vector<int>> places(files.size());
        for (size_t i = 0; i < order.size(); ++i) {
            const PdfPageSource &s = order[i];
            if (s.document < 0 || size_t(s.document) >= files.size() || s.page < 0)
                throw failure(QStringLiteral("página %1 fora dos documentos").arg(i + 1));
            std::vector<int> &p = places[size_t(s.document)];
            if (size_t(s.page) >= p.size())
                p.resize(size_t(s.page) + 1, -1);
            if (p[size_t(s.page)] >= 0)
                throw failure(QStringLiteral("página %1 repetida").arg(i + 1));
            p[size_t(s.page)] = int(i);
        }

        PdfOutput output(out);
        const int pageTree = output.newNumber();
        std::vector<int> kids(order.size(), 0);
        int catalog = 0, info = 0;
        std::string id;
        std::set<std::string> usedTags;
        for (size_t d = 0; d < files.size(); ++d) {
            QPDF pdf;
            pdf.setSuppressWarnings(true);
            pdf.processFile(QFile::encodeName(files[d]).constData());
            QPDFPageDocumentHelper pages(pdf);
            pages.pushInheritedAttributesToPage();
            const std::vector<QPDFPageObjectHelper> all = pages.getAllPages();
            const std::vector<int> &p = places[d];
            if (all.size() < p.size())
                throw failure(QStringLiteral("o documento %1 tem %2 páginas, não %3")
                                  .arg(files[d])
                                  .arg(all.size())
                                  .arg(p.size()));
            if (d == 0)
                output.writeHeader(pdf.getPDFVersion());
            DocumentCopier copier(output, pageTree, usedTags);
            copier.mapPageTree(pdf.getRoot().getKey("/Pages"));
            for (size_t i = 0; i < p.size(); ++i)
                if (p[i] >= 0)
                    kids[size_t(p[i])] = copier.copy(all[i].getObjectHandle());
            if (d == 0) {
                catalog = copier.copy(pdf.getRoot());
                QPDFObjectHandle trailer = pdf.getTrailer();
                if (trailer.getKey("/Info").isDictionary())
                    info = copier.copy(trailer.getKey("/Info"));
                if (trailer.getKey("/ID").isArray())
                    id = trailer.getKey("/ID").unparseResolved();
            }
        } // the document's objects are freed here, before the next is read

        QByteArray &tree = output.beginObject(pageTree);
        tree += "<< /Type /Pages /Count ";
        tree += QByteArray::number(qsizetype(kids.size()));
        tree += " /Kids [";
        for (size_t i = 0; i < kids.size(); ++i) {
            tree += i % 16 == 0 ? '\n' : ' ';
            tree += QByteArray::number(kids[i]);
            tree += " 0 R";
        }
        tree += "\n] >>";
        output.endObject();
        output.finish(catalog, info, id);
        return true;
    } catch (const std::exception &e) {
        *error = QString::fromStdString(e.what());
        return false;
    }
}

} // namespace rpt
