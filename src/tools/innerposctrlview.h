#pragma once
// The internal position control view (view id 369): the eight parameters of a motion path and the
// sixteen common parameters of the internal position mode, each written with 0x06 when Enter is
// pressed in its edit, and a read-all that fills every edit from the drive.
#include "tools/posctrlbase.h"

#include <array>

class QLabel;
class QLineEdit;

class InnerPosCtrlView : public CPosCtrlBase {
    Q_OBJECT
public:
    // Sets the position control mark (the error limit stays as it is).
    explicit InnerPosCtrlView(QWidget* parent = nullptr);

    // Enter in edit id (2..25): g_InnerPosFieldIndex = id - 1, and the write of that edit.
    void OnWriteField();
    // Relabels the path rows for g_InnerPosPath 1..32; any other path leaves them. The path edits
    // keep addressing 0x100..0x107.
    void OnSelectPath();
    // The edit of control id 2..25; nullptr for any other id.
    QLineEdit* Edit(int id) const;
    // The label of path row 0..7.
    QString PathLabel(int row) const;

protected:
    // 0x100..0x107, then 0x200..0x20F.
    std::vector<std::pair<uint16_t, QLineEdit*>> ReadPlan() const override;

private:
    std::array<QLineEdit*, 24> m_pEdits{};  // field index 1..24 at [index - 1]
    std::array<QLabel*, 8> m_pPathLabels{};
};
