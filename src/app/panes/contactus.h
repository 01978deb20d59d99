#pragma once
// The dialog "联系我们": a picture and the labels of the postal address, postal box, web address
// and two contact persons with telephone, mobile and e-mail. The values after the labels are left
// empty until the owner supplies them. OK, Enter, Escape and the close box end it.
#include <QDialog>

class QPushButton;

class CContactUs : public QDialog {
    Q_OBJECT
public:
    explicit CContactUs(QWidget* parent = nullptr);

    QPushButton* OkButton() const { return m_pOk; }
    // Dialog units of the dialog's font as pixels (a quarter of the average character width
    // across, an eighth of the character height down).
    QRect DialogRect(int left, int top, int width, int height) const;

private:
    QPushButton* m_pOk = nullptr;
};
