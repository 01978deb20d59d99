#include "app/panes/rvpaneview.h"

CRVPaneView::CRVPaneView(QWidget* parent)
    : CDockablePane(QStringLiteral("CorvaneRV"), QStringLiteral("NavPane"), parent)
{
    setWidget(MakePlaceholder(QStringLiteral("CRVPaneView"), this));
}
