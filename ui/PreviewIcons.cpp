#include "ui/PreviewIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace recall::ui {

namespace {

const QColor kNavy(0x00, 0x00, 0x80);

// A triangle pointing left or right inside the square [x, x + w] x [4, 20].
QPolygonF triangle(double x, double w, bool left)
{
    if (left)
        return QPolygonF({QPointF(x + w, 4), QPointF(x, 12), QPointF(x + w, 20)});
    return QPolygonF({QPointF(x, 4), QPointF(x + w, 12), QPointF(x, 20)});
}

void draw(QPainter &p, PreviewIcon which)
{
    p.setRenderHint(QPainter::Antialiasing);
    switch (which) {
    case PreviewIcon::Close: {
        // An open door with an arrow leaving through it.
        p.setPen(QPen(QColor(0x60, 0x40, 0x20), 1.5));
        p.setBrush(QColor(0xc8, 0x9a, 0x5a));
        p.drawRect(QRectF(4, 3, 10, 18));
        p.setPen(QPen(QColor(0xb0, 0x10, 0x10), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(10, 12), QPointF(21, 12));
        p.drawPolyline(QPolygonF({QPointF(17, 8), QPointF(21, 12), QPointF(17, 16)}));
        break;
    }
    case PreviewIcon::Print: {
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 2, 10, 8));
        p.setBrush(QColor(0x90, 0x90, 0x98));
        p.drawRoundedRect(QRectF(2, 9, 20, 9), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 15, 12, 7));
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 0.8));
        p.drawLine(QPointF(8, 18), QPointF(16, 18));
        p.drawLine(QPointF(8, 20), QPointF(14, 20));
        break;
    }
    case PreviewIcon::Export: {
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 2, 12, 18));
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 0.8));
        for (int y = 6; y <= 14; y += 4)
            p.drawLine(QPointF(5, y), QPointF(13, y));
        p.setPen(QPen(QColor(0x10, 0x80, 0x30), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(10, 17), QPointF(21, 17));
        p.drawPolyline(QPolygonF({QPointF(17, 13), QPointF(21, 17), QPointF(17, 21)}));
        break;
    }
    case PreviewIcon::Find: {
        // A magnifying glass.
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
        p.setBrush(QColor(0xd8, 0xe8, 0xff));
        p.drawEllipse(QRectF(3, 3, 12, 12));
        p.setPen(QPen(kNavy, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 14), QPointF(20.5, 20.5));
        break;
    }
    case PreviewIcon::First:
    case PreviewIcon::Prior:
    case PreviewIcon::Next:
    case PreviewIcon::Last: {
        // A navy triangle; first and last add a bar on the side they go to.
        const bool left = which == PreviewIcon::First || which == PreviewIcon::Prior;
        p.setPen(Qt::NoPen);
        p.setBrush(kNavy);
        p.drawPolygon(triangle(which == PreviewIcon::First ? 8 : which == PreviewIcon::Last ? 6 : 7, 10, left));
        if (which == PreviewIcon::First)
            p.drawRect(QRectF(5, 4, 2.5, 16));
        else if (which == PreviewIcon::Last)
            p.drawRect(QRectF(16.5, 4, 2.5, 16));
        break;
    }
    }
}

} // namespace

QIcon previewIcon(PreviewIcon which)
{
    // Drawn at twice the size, so a high-density screen gets a sharp image;
    // the disabled state is derived by QIcon.
    QPixmap pm(48, 48);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    draw(p, which);
    p.end();
    return QIcon(pm);
}

} // namespace recall::ui
