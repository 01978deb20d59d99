#pragma once
// Two panes with fixed example trees: a class browser and a file browser of a sample project
// "FakeApp". They are built like the navigation panes; nothing of the program's data reaches them
// and the main frame does not build them.
#include "app/panes/navtreepane.h"

// The class browser's commands.
constexpr int ID_CLASS_ADD_MEMBER_FUNCTION = 139;
constexpr int ID_CLASS_NEW_FOLDER = 143;
constexpr int ID_CLASS_SORT_MENU = 144;
constexpr int ID_SORTING_GROUPBYTYPE = 145;
constexpr int ID_SORTING_SORTALPHABETIC = 146;
constexpr int ID_SORTING_SORTBYTYPE = 147;
constexpr int ID_SORTING_SORTBYACCESS = 148;

class CClassView : public CNavTreePane {
    Q_OBJECT
public:
    explicit CClassView(QWidget* parent = nullptr);
    static Description ClassDescription();

    // The sort command the sort button shows (145 at first).
    int CurrentSort() const { return m_nCurrSort; }
    // Makes nId (145..148) the current sort: the button takes its image. The tree keeps its order.
    void OnSort(int nId);
    // The toolbar image of a sort command.
    static int SortImage(int nId);

private:
    int m_nCurrSort = ID_SORTING_GROUPBYTYPE;
    QMenu* m_pSortMenu = nullptr;
};

class CFileView : public CNavTreePane {
    Q_OBJECT
public:
    explicit CFileView(QWidget* parent = nullptr);
    static Description FileDescription();
};

using CClassToolBar = CPaneToolBar;
using CFileViewToolBar = CPaneToolBar;
