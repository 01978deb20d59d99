#pragma once
// The position control view (view id 368): 24 parameters of position, speed and current control,
// each written with 0x06 when Enter is pressed in its edit, a free edit that writes the register
// chosen in a list of 0..0xFF, and a read-all that fills every edit from the drive.
#include "tools/posctrlbase.h"

#include <array>

class QComboBox;
class QLineEdit;

class CPosCtrlView : public CPosCtrlBase {
    Q_OBJECT
public:
    // Sets the field index to 0, the reply parser's error limit to 2 and the position control mark.
    explicit CPosCtrlView(QWidget* parent = nullptr);

    // Enter in edit id (5..29): g_PosCtrlFieldIndex = id - 3, and the write of that edit.
    void OnWriteField();
    // The edit of control id 5..29 (29: the free edit); nullptr for any other id.
    QLineEdit* Edit(int id) const;
    QComboBox* RegisterList() const { return m_pRegisterList; }

protected:
    // The 24 registers of the table, then the list's register: shown in its table edit when it has
    // one, else in the free edit.
    std::vector<std::pair<uint16_t, QLineEdit*>> ReadPlan() const override;

private:
    std::array<QLineEdit*, 24> m_pEdits{};
    QLineEdit* m_pFreeEdit = nullptr;
    QComboBox* m_pRegisterList = nullptr;
};
