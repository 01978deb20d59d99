/*
 * Inner-position control view: eight path-parameter rows and sixteen common parameters Fn_200 to
 * Fn_20F, each an edit whose field index (1 to 24) maps to a drive register through
 * tools::InnerPosFieldRegister. Return in an edit stores its index in g_InnerPosFieldIndex and
 * writes that field. OnSelectPath relabels the path rows for g_InnerPosPath, and ReadPlan lists
 * all 24 register/edit pairs in field order for reading.
 */
#include "tools/innerposctrlview.h"

#include "tools/toolframes.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

InnerPosCtrlView::InnerPosCtrlView(QWidget* parent) : CPosCtrlBase(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;

    // fieldIndex runs 1 to 24 and is stored at m_pEdits[fieldIndex - 1]; the object name uses
    // fieldIndex + 1, so field 1 becomes "edit2".
    auto addRow = [this](QGridLayout* grid, int row, int column, int fieldIndex, QLabel* label, const char* text) {
        QWidget* box = grid->parentWidget();
        auto* edit = new QLineEdit(box);
        edit->setObjectName(QStringLiteral("edit%1").arg(fieldIndex + 1));
        edit->setFixedWidth(90);
        m_pEdits[fieldIndex - 1] = edit;
        grid->addWidget(label, row, column);
        grid->addWidget(edit, row, column + 1);
        grid->addWidget(new QLabel(QString::fromUtf8(text), box), row, column + 2);
        // The index goes through g_InnerPosFieldIndex because OnWriteField takes no argument and
        // reads it back from there.
        connect(edit, &QLineEdit::returnPressed, this, [this, fieldIndex] {
            g_InnerPosFieldIndex = fieldIndex;
            OnWriteField();
        });
    };

    auto* path = new QGroupBox(QStringLiteral("路径参数"), this);
    auto* pathGrid = new QGridLayout(path);
    for (int row = 0; row < 8; ++row) {
        m_pPathLabels[row] = new QLabel(tools::InnerPosPathLabel(1, row), path);
        m_pPathLabels[row]->setObjectName(QStringLiteral("pathLabel%1").arg(row));
        addRow(pathGrid, row, 0, row + 1, m_pPathLabels[row], tools::InnerPosPathDescriptions()[row]);
    }
    columns->addWidget(path, 0, Qt::AlignTop);

    auto* common = new QGroupBox(QStringLiteral("通用参数"), this);
    auto* commonGrid = new QGridLayout(common);
    for (int k = 0; k < 16; ++k) {
        auto* label = new QLabel(QStringLiteral("Fn_") + QString::number(0x200 + k, 16).toUpper(), common);
        // The sixteen common fields fill two column groups of eight: k = 10 lands in row 2, grid
        // column 3, as field 19 labelled Fn_20A.
        addRow(commonGrid, k % 8, 3 * (k / 8), 9 + k, label, tools::InnerPosCommonDescriptions()[k]);
    }
    commonGrid->setColumnStretch(2, 1);
    commonGrid->setColumnStretch(5, 1);
    columns->addWidget(common, 1, Qt::AlignTop);

    layout->addLayout(columns);
    layout->addWidget(MakeReadProgress());
    layout->addStretch(1);
}

QLineEdit* InnerPosCtrlView::Edit(int id) const
{
    const int index = id - 1;
    // id follows the object-name numbering: Edit(2) returns field 1 and Edit(25) field 24; any
    // other id gives nullptr.
    return index >= 1 && index <= 24 ? m_pEdits[index - 1] : nullptr;
}

QString InnerPosCtrlView::PathLabel(int row) const
{
    return row >= 0 && row < 8 ? m_pPathLabels[row]->text() : QString();
}

void InnerPosCtrlView::OnWriteField()
{
    const int index = g_InnerPosFieldIndex;
    const int reg = tools::InnerPosFieldRegister(index);
    // A field whose register comes back negative is not written.
    if (reg >= 0)
        WriteField(m_pEdits[index - 1], static_cast<uint16_t>(reg));
}

void InnerPosCtrlView::OnSelectPath()
{
    const int path = g_InnerPosPath;
    // Only paths 1 to 32 relabel the rows; any other path is ignored.
    if (path < 1 || path > 32)
        return;
    for (int row = 0; row < 8; ++row)
        m_pPathLabels[row]->setText(tools::InnerPosPathLabel(path, row));
}

std::vector<std::pair<uint16_t, QLineEdit*>> InnerPosCtrlView::ReadPlan() const
{
    std::vector<std::pair<uint16_t, QLineEdit*>> plan;
    for (int index = 1; index <= 24; ++index)
        plan.emplace_back(static_cast<uint16_t>(tools::InnerPosFieldRegister(index)), m_pEdits[index - 1]);
    return plan;
}
