/*
 * Builds the home page from two text lines: "CorvaneRV" in Arial Black 80 bold and "Version 14.2"
 * in MV Boli 30, both white.
 */
#include "app/panes/rvhomeview.h"

CRVHomeView::CRVHomeView(QWidget* parent)
    : CHomeView({{QStringLiteral("CorvaneRV"), HomeFont(QStringLiteral("Arial Black"), 80, true), Qt::white, 3.4, 2.5},
                 {QStringLiteral("Version 14.2"), HomeFont(QStringLiteral("MV Boli"), 30, false), Qt::white, 3.4, 2.5,
                  400, 120}},
                parent)
{
}
