/*
 * The GZ family's home page: one grey, heavy, 65-point text placed at width / 8.3 and height / 2.5
 * of the view.
 */
#include "app/panes/gzhomeview.h"

CGZHomeView::CGZHomeView(QWidget* parent)
    : CHomeView({{QStringLiteral("Corvane-Manufacture"), HomeFont(QStringLiteral("Arial Black"), 65, true),
                  QColor(150, 150, 150), 8.3, 2.5}},
                parent)
{
}
