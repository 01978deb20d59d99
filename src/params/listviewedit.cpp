/*
 * A single-line edit that a list lays over one cell and commits through a handler the list
 * supplies; it starts hidden and appears only through ShowOver.
 */
#include "params/listviewedit.h"

#include <QKeyEvent>

CListViewEdit::CListViewEdit(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("ListViewEdit"));
    setFrame(true);
    hide();
}

void CListViewEdit::OnEnKillfocus()
{
    // A hidden edit skips the commit, so the focus loss caused by hiding the edit after a commit
    // does not commit a second time.
    if (isVisible() && m_commit)
        m_commit();
}

void CListViewEdit::ShowOver(int row, int column, const QRect& rect, const QString& text)
{
    m_nItem = row;
    m_nSubItem = column;
    m_nLeft = rect.left();
    setGeometry(rect);
    show();
    setText(text);
    setFocus(Qt::MouseFocusReason);
    deselect();
    setCursorPosition(static_cast<int>(text.size()));
}

void CListViewEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    OnEnKillfocus();
}

void CListViewEdit::wheelEvent(QWheelEvent* event)
{
    if (m_commit)
        m_commit();
    QLineEdit::wheelEvent(event);
}

void CListViewEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();  // neither commits nor reaches the list
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CListViewEdit::moveEvent(QMoveEvent* event)
{
    QLineEdit::moveEvent(event);
    // After any move, the edit snaps back to the cell's left edge and keeps only the new vertical
    // position.
    if (x() != m_nLeft)
        move(m_nLeft, y());
}
