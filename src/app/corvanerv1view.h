#pragma once
// The document's first view, created with the main frame and replaced by the first view switch.
#include "core/view.h"

class CCorvaneRV1View : public CView {
    Q_OBJECT
public:
    explicit CCorvaneRV1View(QWidget* parent = nullptr);

protected:
    // Draws nothing.
    void paintEvent(QPaintEvent* event) override;
    // The "Edit" menu: cut, copy, paste.
    void contextMenuEvent(QContextMenuEvent* event) override;
};
