#pragma once
// The debug pane "调试窗口": it hosts the tuning view (CDebugView) over its whole area. Until a
// view is set it shows its class name.
#include "platform/ui/dockablepane.h"

#include <QPointer>

class CPropertiesWnd3 : public CDockablePane {
    Q_OBJECT
public:
    explicit CPropertiesWnd3(QWidget* parent = nullptr);

    // Makes pView the pane's content; the pane owns it from now on and deletes the previous
    // content. nullptr puts the placeholder back.
    void SetDebugView(QWidget* pView);
    QWidget* GetDebugView() const { return m_pDebugView; }

private:
    QPointer<QWidget> m_pDebugView;
};
