#include "platform/ui/imagestrip.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace ui {

bool LoadImageStrip(const QString& path, int tile, std::vector<QIcon>& out, QString& error)
{
    out.clear();
    if (!QFileInfo::exists(path)) {
        error = QStringLiteral("image file not found: %1").arg(path);
        return false;
    }
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        const QRectF box = renderer.viewBoxF();
        if (!renderer.isValid() || box.height() <= 0 || box.width() < box.height()) {
            error = QStringLiteral("cannot read the image strip %1").arg(path);
            return false;
        }
        const int count = qRound(box.width() / box.height());
        for (int i = 0; i < count; ++i) {
            QIcon icon;
            for (int scale : {1, 2}) {
                QImage image(tile * scale, tile * scale, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter p(&image);
                renderer.setViewBox(QRectF(box.x() + i * box.height(), box.y(), box.height(), box.height()));
                renderer.render(&p, QRectF(0, 0, image.width(), image.height()));
                p.end();
                icon.addPixmap(QPixmap::fromImage(image));
            }
            out.push_back(icon);
        }
        return true;
    }
    const QImage image(path);
    if (image.isNull() || image.height() <= 0 || image.width() < image.height()) {
        error = QStringLiteral("cannot read the image strip %1").arg(path);
        return false;
    }
    const int side = image.height();
    for (int i = 0; i + side <= image.width(); i += side) {
        const QImage piece = image.copy(i, 0, side, side);
        QIcon icon(QPixmap::fromImage(piece.scaled(tile, tile, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        if (side >= 2 * tile)
            icon.addPixmap(QPixmap::fromImage(piece.scaled(2 * tile, 2 * tile, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        out.push_back(icon);
    }
    return true;
}

} // namespace ui
