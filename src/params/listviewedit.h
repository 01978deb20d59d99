#pragma once
// The in-place value edit of a parameter list: a single-line edit laid over one cell. Losing the
// focus or a turn of the mouse wheel over it commits its text to the list that owns it; Enter
// does nothing.
#include <QLineEdit>
#include <functional>

class CListViewEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CListViewEdit(QWidget* parent = nullptr);

    // What a commit does: the owning list takes the text and hides the edit.
    void SetCommitHandler(std::function<void()> commit) { m_commit = std::move(commit); }

    int m_nLeft = 0;     // x of the edited cell's left edge; the edit keeps it
    int m_nItem = 0;     // row of the edited cell
    int m_nSubItem = 0;  // column of the edited cell

    void OnEnKillfocus();
    // Lays the edit over the cell (row, column) at rect (viewport coordinates), shows it with the
    // cell's text, gives it the focus and puts the caret after the last character.
    void ShowOver(int row, int column, const QRect& rect, const QString& text);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    std::function<void()> m_commit;
};
