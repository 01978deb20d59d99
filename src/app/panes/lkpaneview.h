#pragma once
// The navigation panes of the LK and GZ drive families. They are built like the RV pane and ask
// the main frame for their views and dialogs with their own frame messages; they consult no busy
// flag. The main frame does not build them.
#include "app/panes/navtreepane.h"

constexpr int ID_LK_PANE_TREE = 342;
constexpr int ID_GZ_PANE_TREE = 344;

class CLKPaneView : public CNavTreePane {
    Q_OBJECT
public:
    explicit CLKPaneView(QWidget* parent = nullptr);
    static Description LKDescription();
};

class CGZPaneView : public CNavTreePane {
    Q_OBJECT
public:
    explicit CGZPaneView(QWidget* parent = nullptr);
    static Description GZDescription();
};

using CLKPaneToolBar = CPaneToolBar;
using CGZPaneToolBar = CPaneToolBar;
