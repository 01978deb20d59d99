/*
 * Cuts an image strip into square tiles and turns each tile into a QIcon. SVG strips are rendered
 * tile by tile at one and two times the requested size, and strips under the resource prefix are
 * rendered once and cached by path and size. Raster strips are cut into squares as high as the
 * image and scaled. LoadImageStrip clears out first and sets error on each failure.
 */
#include "platform/ui/imagestrip.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <map>
#include <utility>

namespace ui {

namespace {

// The tiles of an SVG strip at one and two times the tile size, each side by side.
using SvgTiles = std::vector<std::pair<QImage, QImage>>;

bool RenderSvgStrip(const QString& path, int tile, SvgTiles& out)
{
    QSvgRenderer renderer(path);
    const QRectF box = renderer.viewBoxF();
    if (!renderer.isValid() || box.height() <= 0 || box.width() < box.height())
        return false;
    // The tile count is the view box's width over its height, rounded: a 160 by 16 box gives 10
    // tiles.
    const int count = qRound(box.width() / box.height());
    for (int i = 0; i < count; ++i) {
        QImage images[2];
        for (int scale : {1, 2}) {
            QImage image(tile * scale, tile * scale, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            // Moving the view box picks which square is drawn; rendering into the whole image
            // scales it to tile or 2 * tile pixels.
            renderer.setViewBox(QRectF(box.x() + i * box.height(), box.y(), box.height(), box.height()));
            renderer.render(&p, QRectF(0, 0, image.width(), image.height()));
            p.end();
            images[scale - 1] = image;
        }
        out.emplace_back(images[0], images[1]);
    }
    return true;
}

// Strips compiled into the program cannot change while it runs: each is rendered once. Only the
// GUI thread builds icons, so the cache needs no lock.
const SvgTiles* ResourceSvgTiles(const QString& path, int tile)
{
    static std::map<std::pair<QString, int>, SvgTiles> cache;
    const auto key = std::make_pair(path, tile);
    auto it = cache.find(key);
    if (it == cache.end()) {
        SvgTiles tiles;
        if (!RenderSvgStrip(path, tile, tiles))
            return nullptr;
        // Only successful renders are cached; a failed one is tried again on the next call.
        it = cache.emplace(key, std::move(tiles)).first;
    }
    return &it->second;
}

} // namespace

bool LoadImageStrip(const QString& path, int tile, std::vector<QIcon>& out, QString& error)
{
    out.clear();
    if (!QFileInfo::exists(path)) {
        error = QStringLiteral("image file not found: %1").arg(path);
        return false;
    }
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        SvgTiles rendered;
        const SvgTiles* tiles = nullptr;
        // Files on disk are rendered afresh on each call, so a changed file is read again.
        if (path.startsWith(QLatin1String(":/")))
            tiles = ResourceSvgTiles(path, tile);
        else if (RenderSvgStrip(path, tile, rendered))
            tiles = &rendered;
        if (!tiles) {
            error = QStringLiteral("cannot read the image strip %1").arg(path);
            return false;
        }
        for (const auto& [single, twice] : *tiles) {
            QIcon icon;
            icon.addPixmap(QPixmap::fromImage(single));
            icon.addPixmap(QPixmap::fromImage(twice));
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
    // Whole squares only: a strip 100 pixels wide and 16 high gives 6 tiles and drops its last 4
    // columns.
    for (int i = 0; i + side <= image.width(); i += side) {
        const QImage piece = image.copy(i, 0, side, side);
        QIcon icon(QPixmap::fromImage(piece.scaled(tile, tile, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        // The double-size variant is added only when the source has the pixels for it, so it is
        // never an enlargement.
        if (side >= 2 * tile)
            icon.addPixmap(QPixmap::fromImage(piece.scaled(2 * tile, 2 * tile, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        out.push_back(icon);
    }
    return true;
}

} // namespace ui
