#pragma once
#include "RecallHeaderTexts.h"
#include "RecallRowSink.h"
#include <QImage>
#include <QList>
#include <functional>
#include "reportengine/DataPipeline.h"
#include <utility>

namespace recall::reports {

// The laid-out report as an output of a run (--pdf, --archive): keeps the
// rows as they come and, once all went well, lays the report out into each
// requested file. Files appear whole or not at all.
class RecallLayoutSink : public RecallRowSink {
public:
    enum class Kind { Pdf, Archive };

    void addOutput(Kind kind, const QString &path) { m_outputs.append({kind, path}); }
    bool isEmpty() const { return m_outputs.isEmpty(); }

    // What the report window would set before generating: the page-header
    // texts, whether lot totals show (grouping by sequence) and the logo.
    void setHeaderTexts(const RecallHeaderTexts &texts) { m_texts = texts; }
    void setLotFooterVisible(bool visible) { m_lotFooterVisible = visible; }
    void setLogoProvider(std::function<QImage()> provider) { m_logo = std::move(provider); }
    // Engine status lines while pages are laid out.
    void setStatusCallback(std::function<void(const QString &)> status) { m_status = std::move(status); }

    void begin(const QStringList &columns) override;
    void addRow(const QVariantList &values) override;
    void finish() override;
    void discard() override;

private:
    QList<std::pair<Kind, QString>> m_outputs;
    rpt::MemoryTable m_rows;
    RecallHeaderTexts m_texts;
    bool m_lotFooterVisible = false;
    std::function<QImage()> m_logo;
    std::function<void(const QString &)> m_status;
};

} // namespace recall::reports
