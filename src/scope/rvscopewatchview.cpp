#include "scope/rvscopewatchview.h"

CRVScopeWatchView::CRVScopeWatchView(QWidget* parent)
    : CDockablePane(QStringLiteral("数据窗口"), QStringLiteral("ScopeWatch"), parent)
{
    setWidget(MakePlaceholder(QStringLiteral("CRVScopeWatchView"), this));
}
