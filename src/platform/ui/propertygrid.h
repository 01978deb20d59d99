#pragma once
// The property grid: a two-column list (name, value) of items in expandable groups, with
// in-place editors, option lists, spin ranges, colour and folder items, a button in the value
// column, and a description area under the list for the selected item.
//
// Items are plain objects owned by the grid (top-level items) or by their parent item
// (sub-items); callers keep raw pointers to the items they added, valid until RemoveAll,
// DeleteProperty or the grid's destruction. Only the user's edits are announced, through
// CMFCPropertyGridCtrl::PropertyChanged; SetValue and the other setters never announce.
//
// Coordinates passed to the item hooks (clicks, drawing rectangles) are those of the grid's
// list surface, CMFCPropertyGridCtrl::viewport().
#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <vector>

class CMFCPropertyGridCtrl;
class CPropertyGridList;
class CPropertyGridHeader;
class CPropertyGridDescription;
class QKeyEvent;
class QMouseEvent;
class QPainter;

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

// A colour item: a swatch and the colour's components; not typeable. Its button picks a colour
// ("Other..." opens the colour dialog; "Default", when enabled, takes the automatic colour).
class CMFCPropertyGridColorProperty : public CMFCPropertyGridProperty {
public:
    CMFCPropertyGridColorProperty(const QString& strName, const QColor& color,
                                  const QString& strDescr = {}, quintptr dwData = 0);

    QColor GetColor() const;
    void SetColor(const QColor& color);
    void EnableOtherButton(const QString& strLabel, bool bEnable = true);
    void EnableAutomaticButton(const QString& strLabel, const QColor& colorAutomatic,
                               bool bEnable = true);
    QColor GetAutomaticColor() const { return m_colorAutomatic; }

    QString FormatProperty() const override;
    bool TextToVar(const QString& strText, QVariant& varResult) const override;
    bool HasButton() const override { return true; }
    void OnClickButton(const QPoint& pt) override;
    void OnDrawValue(QPainter& painter, const QRect& rect) override;
    bool OnEdit(const QPoint*) override { return false; }
    bool OnDblClk(const QPoint&) override { return false; }
    bool PushChar(QChar) override { return false; }

protected:
    // Asks the user for a colour (menu with "Default"/"Other..." or the colour dialog);
    // false when the user cancelled.
    virtual bool ChooseColor(QColor& colorResult);

    bool m_bOtherButton = true;
    QString m_strOtherLabel = QStringLiteral("Other...");
    bool m_bAutomaticButton = false;
    QString m_strAutomaticLabel = QStringLiteral("Default");
    QColor m_colorAutomatic;
};

// A folder item: the folder's path, typeable; its "..." button opens a folder dialog.
class CMFCPropertyGridFileProperty : public CMFCPropertyGridProperty {
public:
    CMFCPropertyGridFileProperty(const QString& strName, const QString& strFolderName,
                                 quintptr dwData = 0, const QString& strDescr = {});

    bool HasButton() const override { return true; }
    void OnClickButton(const QPoint& pt) override;

protected:
    // Asks the user for a folder starting at the current one; false when cancelled.
    virtual bool ChooseFolder(QString& strFolder);
};

class CMFCPropertyGridCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CMFCPropertyGridCtrl(QWidget* parent = nullptr);
    ~CMFCPropertyGridCtrl() override;

    // ---- Items -----------------------------------------------------------------------------
    // Appends a top-level item (usually a group) and takes ownership; returns its index, or -1
    // (and pProp is not taken) for a null item or one already placed.
    int AddProperty(CMFCPropertyGridProperty* pProp, bool bRedraw = true, bool bAdjustLayout = true);
    // Removes and deletes a top-level item or a sub-item anywhere in the grid; pProp becomes null.
    bool DeleteProperty(CMFCPropertyGridProperty*& pProp, bool bRedraw = true, bool bAdjustLayout = true);
    // Deletes every item.
    void RemoveAll();
    int GetPropertyCount() const { return static_cast<int>(m_lstProps.size()); }
    CMFCPropertyGridProperty* GetProperty(int nIndex) const;
    CMFCPropertyGridProperty* FindItemByData(quintptr dwData, bool bSearchSubItems = true) const;
    // The item whose row holds pt (viewport coordinates), or null.
    CMFCPropertyGridProperty* HitTest(const QPoint& pt) const;

    // ---- Selection and editing -------------------------------------------------------------
    void SetCurSel(CMFCPropertyGridProperty* pProp, bool bRedraw = true);
    CMFCPropertyGridProperty* GetCurSel() const { return m_pSel; }
    // Scrolls so that the item's row is in view (expanding its parents when asked).
    void EnsureVisible(CMFCPropertyGridProperty* pProp, bool bExpandParents = false);
    void ExpandAll(bool bExpand = true);
    // Selects pProp and opens its in-place editor; false when the item cannot be edited.
    bool EditItem(CMFCPropertyGridProperty* pProp, const QPoint* lptClick = nullptr);
    // Ends the in-place edit: bUpdateData takes the editor's text (false when it is refused:
    // the edit stays open), otherwise the edit is dropped. True when no edit is open.
    bool EndEditItem(bool bUpdateData = true);
    // The open in-place editor and its item, or null.
    QWidget* GetInPlaceEditor() const { return m_pEditor.data(); }
    CMFCPropertyGridProperty* GetEditedProperty() const { return m_pEditor ? m_pEditProp : nullptr; }

    // ---- Look ------------------------------------------------------------------------------
    void EnableHeaderCtrl(bool bEnable = true, const QString& strLeftColumn = QStringLiteral("Property"),
                          const QString& strRightColumn = QStringLiteral("Value"));
    bool IsHeaderCtrl() const { return m_bHeaderCtrl; }
    void EnableDescriptionArea(bool bEnable = true);
    bool IsDescriptionArea() const { return m_bDescriptionArea; }
    // Height of the description area in text lines (the name line included).
    void SetDescriptionRows(int nDescRows);
    // Modified values (different from their original value) are shown in bold.
    void MarkModifiedProperties(bool bMark = true, bool bRedraw = true);
    bool IsMarkModifiedProperties() const { return m_bMarkModified; }
    void SetBoolLabels(const QString& strTrue, const QString& strFalse);
    QString GetBoolLabel(bool bValue) const { return bValue ? m_strTrue : m_strFalse; }
    void SetLeftColumnWidth(int cx);
    int GetLeftColumnWidth() const;
    int GetRowHeight() const { return m_nRowHeight; }

    // The list surface (rows are drawn here; mouse positions are relative to it).
    QWidget* viewport() const;
    QWidget* GetDescriptionArea() const;
    // Recomputes rows, scroll range and the editor's place.
    void AdjustLayout();

    // Called for every user change of an item's value; emits PropertyChanged.
    virtual void OnPropertyChanged(CMFCPropertyGridProperty* pProp);

signals:
    // The user changed pProp's value (never sent for SetValue).
    void PropertyChanged(CMFCPropertyGridProperty* pProp);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class CMFCPropertyGridProperty;
    friend class CPropertyGridList;
    friend class CPropertyGridDescription;

    struct Row {
        CMFCPropertyGridProperty* pProp;
        int nDepth;
    };
    enum class Zone { None, Expander, Name, Divider, Value, Button };

    // Called by items.
    void OnItemChanged(CMFCPropertyGridProperty* pProp, bool bStructure);
    void OnItemRemoved(CMFCPropertyGridProperty* pProp);
    void AttachInPlaceEditor(CMFCPropertyGridProperty* pProp, QWidget* pEditor);

    // Called by the list surface.
    void PaintList(QPainter& painter, const QRect& rectUpdate);
    void ListMousePress(QMouseEvent* event);
    void ListMouseMove(QMouseEvent* event);
    void ListMouseRelease(QMouseEvent* event);
    void ListMouseDoubleClick(QMouseEvent* event);
    bool ListKeyPress(QKeyEvent* event);
    bool ListFocusNextPrev(bool bNext);
    void ListScrolled();
    void ListResized();

    void RecalcRowHeight();
    void EnsureLayout() const;
    void LayoutRows() const;
    void PlaceEditor();
    void UpdateScrollRange() const;
    int RowIndexOf(const CMFCPropertyGridProperty* pProp) const;
    Zone ZoneAt(const CMFCPropertyGridProperty* pProp, const QPoint& pt) const;
    QRect NameRect(const CMFCPropertyGridProperty* pProp) const;
    QRect ValueRect(const CMFCPropertyGridProperty* pProp) const;
    QRect ButtonRect(const CMFCPropertyGridProperty* pProp) const;
    QRect ExpanderRect(const CMFCPropertyGridProperty* pProp) const;
    int Indent(const CMFCPropertyGridProperty* pProp) const;
    int ExpanderLeft(const CMFCPropertyGridProperty* pProp) const;
    void Select(CMFCPropertyGridProperty* pProp, bool bScroll);
    void MoveSelection(int nRowDelta);
    bool MoveToItem(bool bNext, bool bEdit);
    void ToggleExpand(CMFCPropertyGridProperty* pProp);
    void OpenButton(CMFCPropertyGridProperty* pProp);
    void DropEditor();
    void EmitPendingChanges();
    bool IsOwnedItem(const CMFCPropertyGridProperty* pProp) const;

    std::vector<CMFCPropertyGridProperty*> m_lstProps;
    mutable std::vector<Row> m_rows;
    mutable bool m_bLayoutDirty = true;
    CMFCPropertyGridProperty* m_pSel = nullptr;

    QPointer<QWidget> m_pEditor;
    CMFCPropertyGridProperty* m_pEditProp = nullptr;
    bool m_bCommitting = false;
    std::vector<CMFCPropertyGridProperty*> m_lstPendingChanges;

    CPropertyGridList* m_pList = nullptr;
    CPropertyGridHeader* m_pHeader = nullptr;
    CPropertyGridDescription* m_pDescr = nullptr;

    bool m_bHeaderCtrl = true;
    QString m_strHeaderLeft = QStringLiteral("Property");
    QString m_strHeaderRight = QStringLiteral("Value");
    bool m_bDescriptionArea = false;
    int m_nDescRows = 3;
    bool m_bMarkModified = false;
    QString m_strTrue = QStringLiteral("True");
    QString m_strFalse = QStringLiteral("False");
    int m_nRowHeight = 20;
    int m_nLeftColumnWidth = -1;  // -1: half the width
    bool m_bTracking = false;     // dragging the column divider
    bool m_bDestroying = false;
    bool m_bDropping = false;     // an editor is being closed
};
