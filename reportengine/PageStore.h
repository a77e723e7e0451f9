// Laid-out pages kept packed in memory: what the screen preview holds for a
// report of any length. A page is stored as a short run of bytes (the
// page's coordinates, fonts and colours by number into tables shared by all
// pages, number-like texts two characters a byte) and decoded when it is
// drawn, searched or printed; it reads back identical to what was stored.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSizeF>
#include <vector>

#include "reportengine/PageModel.h"

namespace rpt {

class PageStore {
public:
    PageStore() = default;
    PageStore(const PageStore &) = delete;
    PageStore &operator=(const PageStore &) = delete;
    PageStore(PageStore &&) = default;
    PageStore &operator=(PageStore &&) = default;
    // A long report's pages are handed back to the system when they go.
    ~PageStore();
    void clear();
    void append(const Page &page);

    int size() const { return int(m_pages.size()); }
    bool empty() const { return m_pages.empty(); }
    // 0-based; decoded anew on each call.
    Page at(int index) const;
    // Without decoding the page.
    QSizeF paperMm(int index) const { return m_paper[size_t(index)]; }

    // Bytes held (for the benchmarks).
    qint64 bytesHeld() const;

    struct TextShape {
        double left, width, height;
        FontId font;
        Align align;
        bool operator==(const TextShape &o) const;
    };

private:
    quint32 valueId(double v);
    quint32 textShapeId(const QRectF &box, FontId font, Align align);
    quint32 colorId(QRgb c);
    quint32 imageId(const QImage &image);
    void putText(const QString &text);

    std::vector<QByteArray> m_pages;
    std::vector<QSizeF> m_paper;
    std::vector<double> m_values;
    QHash<quint64, quint32> m_valueIds;
    std::vector<TextShape> m_textShapes;
    QHash<TextShape, quint32> m_textShapeIds;
    std::vector<QRgb> m_colors;
    QHash<QRgb, quint32> m_colorIds;
    std::vector<QImage> m_images;
    QHash<qint64, quint32> m_imageIds;
    std::vector<QString> m_texts; // texts that are not number-like, by number
    QHash<QString, quint32> m_textIds;
    QByteArray m_scratch;
    quint64 m_lastTop = ~quint64(0);
    quint32 m_lastTopId = 0;
};

size_t qHash(const PageStore::TextShape &s, size_t seed = 0);

} // namespace rpt
