#pragma once
// An item of the property grid: a group (a caption row with sub-items) or a value item, shown in
// two columns and edited in place; derived items change how the value is shown and edited.
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class CMFCPropertyGridCtrl;
class QPainter;
class QWidget;

class CMFCPropertyGridProperty {
public:
    // A group: a caption row whose sub-items are shown under it while it is expanded.
    explicit CMFCPropertyGridProperty(const QString& strGroupName);
    // A value item. The value's type decides how it is shown and edited: bool (the grid's
    // true/false labels, picked from a list), int (typed, optionally with a spin range), double,
    // QString (typed, or picked from the options), QColor (see CMFCPropertyGridColorProperty).
    CMFCPropertyGridProperty(const QString& strName, const QVariant& varValue,
                             const QString& strDescr = {}, quintptr dwData = 0);
    virtual ~CMFCPropertyGridProperty();

    CMFCPropertyGridProperty(const CMFCPropertyGridProperty&) = delete;
    CMFCPropertyGridProperty& operator=(const CMFCPropertyGridProperty&) = delete;

    // ---- Structure -------------------------------------------------------------------------
    // Appends pProp and takes ownership; false (and pProp is not taken) for a null item or one
    // that already has a parent or grid.
    bool AddSubItem(CMFCPropertyGridProperty* pProp);
    // Takes pProp out of this item; deletes it when bDelete (pProp is set to null then).
    bool RemoveSubItem(CMFCPropertyGridProperty*& pProp, bool bDelete = true);
    int GetSubItemsCount() const { return static_cast<int>(m_lstSubItems.size()); }
    CMFCPropertyGridProperty* GetSubItem(int nIndex) const;
    CMFCPropertyGridProperty* GetParent() const { return m_pParent; }
    bool IsGroup() const { return m_bGroup; }
    // The grid the item is shown in (null while it is not added to one).
    CMFCPropertyGridCtrl* GetGridCtrl() const { return m_pWndList; }

    // ---- Contents --------------------------------------------------------------------------
    QString GetName() const { return m_strName; }
    void SetName(const QString& strName, bool bRedraw = true);
    QVariant GetValue() const { return m_varValue; }
    // Sets the value without announcing it. A value of another type is converted to the
    // item's type where it can be (Qt's loose rules: pass a bool item a bool, not a text);
    // an open in-place edit of this item is dropped.
    virtual void SetValue(const QVariant& varValue);
    QVariant GetOriginalValue() const { return m_varValueOrig; }
    void SetOriginalValue(const QVariant& varValue);
    void ResetOriginalValue();
    bool IsModified() const { return !m_bGroup && m_varValue != m_varValueOrig; }
    QString GetDescription() const { return m_strDescr; }
    void SetDescription(const QString& strDescr);
    quintptr GetData() const { return m_dwData; }
    void SetData(quintptr dwData) { m_dwData = dwData; }

    // ---- Options ---------------------------------------------------------------------------
    // Adds an option to the item's list; with bInsertUnique a text already there is refused.
    bool AddOption(const QString& strOption, bool bInsertUnique = true);
    void RemoveAllOptions();
    int GetOptionCount() const { return static_cast<int>(m_lstOptions.size()); }
    // The option text at nIndex, or an empty text outside 0..GetOptionCount()-1.
    QString GetOption(int nIndex) const;
    // false: the value can only be picked from the options (or, without options, not typed).
    void AllowEdit(bool bAllow = true);
    bool IsAllowEdit() const { return m_bAllowEdit; }
    // An integer item edited with a spin box limited to nMin..nMax; typed values outside the
    // range are refused.
    void EnableSpinControl(bool bEnable = true, int nMin = 0, int nMax = 0);
    bool IsSpinControl() const { return m_bSpin; }
    int GetMinValue() const { return m_nMinValue; }
    int GetMaxValue() const { return m_nMaxValue; }

    // ---- State -----------------------------------------------------------------------------
    // A disabled item is drawn greyed and takes no edits, clicks or keys.
    void Enable(bool bEnable = true);
    bool IsEnabled() const { return m_bEnabled; }
    // A hidden item (and everything under it) has no row.
    void Show(bool bShow = true, bool bAdjustLayout = true);
    bool IsVisible() const { return m_bVisible; }
    // Expands or collapses an item that has sub-items.
    void Expand(bool bExpand = true);
    bool IsExpanded() const { return m_bExpanded; }
    bool IsSelected() const;
    bool IsInPlaceEditing() const;
    // The item's row in viewport coordinates; empty while the item has no row.
    QRect GetRect() const { return m_Rect; }
    // Repaints the item's row.
    void Redraw();

    // ---- Hooks for derived items -----------------------------------------------------------
    // The value as the value column shows it.
    virtual QString FormatProperty() const;
    // Turns typed or picked text into a value of the item's type; false refuses it (not one of
    // the options where typing is not allowed, not a number, outside the spin range).
    virtual bool TextToVar(const QString& strText, QVariant& varResult) const;

    // The value column carries a button (a drop-down arrow for option lists, "..." otherwise).
    virtual bool HasButton() const;
    // The button was clicked (pt in viewport coordinates). Option lists open their list.
    virtual void OnClickButton(const QPoint& pt);

    virtual void OnDrawName(QPainter& painter, const QRect& rect);
    virtual void OnDrawValue(QPainter& painter, const QRect& rect);
    virtual void OnDrawButton(QPainter& painter, const QRect& rectButton);

    // Starts the in-place edit; false when the item has no editor. The default creates the
    // editor with CreateInPlaceEdit and hands it to the grid.
    virtual bool OnEdit(const QPoint* lptClick);
    // The in-place editor for the item, a child of parent; null for none.
    virtual QWidget* CreateInPlaceEdit(QWidget* parent);
    // Takes the editor's text into the value (announcing a change); false refuses the text and
    // the edit stays open.
    virtual bool OnUpdateValue();

    // A click into the name column of an enabled item.
    virtual void OnClickName(const QPoint& pt);
    // A double-click on an enabled item. The default steps through the options of a pick-only
    // list (and flips a bool), as a user change. Returns true when handled.
    virtual bool OnDblClk(const QPoint& pt);
    // A typed character for an enabled, selected item that is not being edited. The default
    // starts the edit with it. Returns true when the character was used.
    virtual bool PushChar(QChar nChar);

protected:
    // The current in-place editor of this item, or null.
    QWidget* GetInPlaceEditor() const;
    // Announces a user change of this item through the grid.
    void NotifyChanged();

    bool IsBoolValue() const;
    bool IsIntegerValue() const;
    // Draws text the way the grid draws names and values (one line, vertically centred, elided).
    void DrawCellText(QPainter& painter, const QRect& rect, const QString& strText) const;

    QString m_strName;
    QVariant m_varValue;
    QVariant m_varValueOrig;
    QString m_strDescr;
    quintptr m_dwData = 0;
    QStringList m_lstOptions;

private:
    friend class CMFCPropertyGridCtrl;
    void SetOwnerList(CMFCPropertyGridCtrl* pWndList);
    void AdjustGrid();
    bool IsSubItemOf(const CMFCPropertyGridProperty* pAncestor) const;

    bool m_bGroup = false;
    bool m_bEnabled = true;
    bool m_bVisible = true;
    bool m_bExpanded = true;
    bool m_bAllowEdit = true;
    bool m_bSpin = false;
    int m_nMinValue = 0;
    int m_nMaxValue = 0;
    int m_nDepth = 0;
    QRect m_Rect;
    CMFCPropertyGridProperty* m_pParent = nullptr;
    CMFCPropertyGridCtrl* m_pWndList = nullptr;
    std::vector<CMFCPropertyGridProperty*> m_lstSubItems;
};
