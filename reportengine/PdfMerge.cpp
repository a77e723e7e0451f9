#include "reportengine/PdfMerge.h"

#include <QFile>
#include <QIODevice>
#include <memory>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <stdexcept>

namespace rpt {

namespace {

// The joined file goes straight to the caller's device.
class DevicePipeline final : public Pipeline {
public:
    explicit DevicePipeline(QIODevice *out) : Pipeline("pdf", nullptr), m_out(out) { }
    void write(unsigned char const *data, size_t len) override
    {
        if (m_out->write(reinterpret_cast<const char *>(data), qint64(len)) != qint64(len))
            throw std::runtime_error(m_out->errorString().toStdString());
    }
    void finish() override { }

private:
    QIODevice *m_out;
};

} // namespace

bool mergePdfPages(const std::vector<QString> &files, const std::vector<PdfPageSource> &order, QIODevice *out,
                   QString *error)
{
    try {
        std::vector<std::unique_ptr<QPDF>> pdfs;
        std::vector<std::vector<QPDFPageObjectHelper>> pages;
        for (const QString &file : files) {
            auto pdf = std::make_unique<QPDF>();
            pdf->setSuppressWarnings(true);
            pdf->processFile(QFile::encodeName(file).constData());
            pages.push_back(QPDFPageDocumentHelper(*pdf).getAllPages());
            pdfs.push_back(std::move(pdf));
        }
        if (pdfs.empty())
            throw std::runtime_error("no pages");
        QPDFPageDocumentHelper joined(*pdfs.front());
        for (QPDFPageObjectHelper &page : pages.front())
            joined.removePage(page);
        for (const PdfPageSource &s : order)
            joined.addPage(pages.at(size_t(s.document)).at(size_t(s.page)), false);
        QPDFWriter writer(*pdfs.front());
        writer.setStreamDataMode(qpdf_s_preserve);
        DevicePipeline pipeline(out);
        writer.setOutputPipeline(&pipeline);
        writer.write();
        return true;
    } catch (const std::exception &e) {
        *error = QString::fromStdString(e.what());
        return false;
    }
}

} // namespace rpt
