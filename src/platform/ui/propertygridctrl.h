#pragma once
// The property grid's window: the rows of its items, the in-place editor, the optional header
// and the description area.
#include "platform/ui/propertygridproperty.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

class CPropertyGridList;
class CPropertyGridHeader;
class CPropertyGridDescription;
class QKeyEvent;
class QMouseEvent;
class QPainter;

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
