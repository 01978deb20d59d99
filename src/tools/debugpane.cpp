/*
 * Dock pane hosting one debug view, or a placeholder when none is set.
 */
#include "tools/debugpane.h"

CPropertiesWnd3::CPropertiesWnd3(QWidget* parent)
    : CDockablePane(QStringLiteral("调试窗口"), QStringLiteral("DebugPane"), parent)
{
    SetDebugView(nullptr);
}

void CPropertiesWnd3::SetDebugView(QWidget* pView)
{
    QWidget* previous = widget();
    // Setting the current content again returns early; otherwise it would be deleted below.
    if (pView && pView == previous)
        return;
    m_pDebugView = pView;
    setWidget(pView ? pView : MakePlaceholder(QStringLiteral("CPropertiesWnd3"), this));
    if (previous)
        delete previous;
}
