#pragma once
// Image strips: one picture holding square tiles side by side, as the ribbon and the panes use.
#include <QIcon>
#include <QString>
#include <vector>

namespace ui {

// Renders the strip at path (SVG, or any raster format Qt reads; the tiles are as wide as the
// strip is high) into one icon per tile, tile pixels square (with a double-size variant). False
// with error set when the file is missing or unreadable.
bool LoadImageStrip(const QString& path, int tile, std::vector<QIcon>& out, QString& error);

} // namespace ui
