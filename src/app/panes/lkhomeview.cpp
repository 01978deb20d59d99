/*
 * The LK family's home page: one grey, heavy, 65-point text placed at width / 3.4 and height / 2.5
 * of the view.
 */
#include "app/panes/lkhomeview.h"

CLKHomeView::CLKHomeView(QWidget* parent)
    : CHomeView({{QStringLiteral("Corvane-LK"), HomeFont(QStringLiteral("Arial Black"), 65, true),
                  QColor(150, 150, 150), 3.4, 2.5}},
                parent)
{
}
