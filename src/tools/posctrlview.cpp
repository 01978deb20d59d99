/*
 * Builds the position control view: three group boxes of edits from tools::PosCtrlFields, plus a
 * free edit whose register is the combo box index. Enter in an edit stores its id minus 3 in
 * g_PosCtrlFieldIndex and calls OnWriteField. OnWriteField maps that index back to the edit and
 * its register and calls WriteField. ReadPlan lists every field, then the combo's register, which
 * shows in the field edit with that register if one exists and otherwise in the free edit.
 */
#include "tools/posctrlview.h"

#include "link/linksession.h"
#include "tools/toolframes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// The free edit's stored index is 26 (29 - 3).
constexpr int kFreeEditId = 29;

QLineEdit* MakeEdit(int id, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("edit%1").arg(id));
    edit->setFixedWidth(80);
    return edit;
}

} // namespace

CPosCtrlView::CPosCtrlView(QWidget* parent) : CPosCtrlBase(parent)
{
    g_PosCtrlFieldIndex = 0;
    LinkSession::Instance().LimitBadReplies(2);

    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    // Columns of six: the position parameters fill two, speed and current one each.
    const struct {
        const char* title;
        int first, count;
    } groups[] = {{"位置", 0, 12}, {"速度", 12, 6}, {"电流", 18, 6}};
    const auto& fields = tools::PosCtrlFields();
    for (const auto& group : groups) {
        auto* box = new QGroupBox(QString::fromUtf8(group.title), this);
        auto* grid = new QGridLayout(box);
        for (int k = 0; k < group.count; ++k) {
            const int i = group.first + k;
            // Each six items start a new triple of grid columns, so k = 7 lands in row 1 at
            // columns 3..5. The twelve position fields therefore fill two triples.
            const int column = 3 * (k / 6);
            const int row = k % 6;
            m_pEdits[i] = MakeEdit(fields[i].id, box);
            grid->addWidget(new QLabel(QString::fromLatin1(fields[i].label), box), row, column);
            grid->addWidget(m_pEdits[i], row, column + 1);
            grid->addWidget(new QLabel(QString::fromUtf8(fields[i].description), box), row, column + 2);
            // The id is offset by 3 here and added back in OnWriteField, so the edit with id 5
            // stores 2.
            connect(m_pEdits[i], &QLineEdit::returnPressed, this, [this, id = fields[i].id] {
                g_PosCtrlFieldIndex = id - 3;
                OnWriteField();
            });
        }
        columns->addWidget(box);
    }
    auto* other = new QGroupBox(QStringLiteral("其他"), this);
    auto* otherRow = new QHBoxLayout(other);
    m_pRegisterList = new QComboBox(other);
    m_pRegisterList->setObjectName(QStringLiteral("registerList"));
    m_pRegisterList->addItems(tools::PosCtrlRegisterNames());
    // The combo index is used directly as the register number, so index 0 addresses register 0.
    m_pRegisterList->setCurrentIndex(0);
    m_pFreeEdit = MakeEdit(kFreeEditId, other);
    connect(m_pFreeEdit, &QLineEdit::returnPressed, this, [this] {
        g_PosCtrlFieldIndex = kFreeEditId - 3;
        OnWriteField();
    });
    otherRow->addWidget(m_pRegisterList);
    otherRow->addWidget(m_pFreeEdit);
    otherRow->addStretch(1);
    columns->addWidget(other, 0, Qt::AlignTop);
    layout->addLayout(columns);
    layout->addWidget(MakeReadProgress());
    layout->addStretch(1);
}

QLineEdit* CPosCtrlView::Edit(int id) const
{
    if (id == kFreeEditId)
        return m_pFreeEdit;
    // This is a linear search of PosCtrlFields by id. Any id that is not in the table and is not
    // 29 gives nullptr.
    for (size_t i = 0; i < m_pEdits.size(); ++i)
        if (tools::PosCtrlFields()[i].id == id)
            return m_pEdits[i];
    return nullptr;
}

void CPosCtrlView::OnWriteField()
{
    const int id = g_PosCtrlFieldIndex + 3;
    if (id == kFreeEditId) {
        // The free edit writes to the register numbered by the combo index, so index 7 writes
        // register 7.
        WriteField(m_pFreeEdit, static_cast<uint16_t>(m_pRegisterList->currentIndex()));
        return;
    }
    const auto& fields = tools::PosCtrlFields();
    // The loop does not stop at a match. An id that matches no field writes nothing.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].id == id)
            WriteField(m_pEdits[i], fields[i].reg);
}

std::vector<std::pair<uint16_t, QLineEdit*>> CPosCtrlView::ReadPlan() const
{
    std::vector<std::pair<uint16_t, QLineEdit*>> plan;
    const auto& fields = tools::PosCtrlFields();
    for (size_t i = 0; i < fields.size(); ++i)
        plan.emplace_back(fields[i].reg, m_pEdits[i]);
    const auto listed = static_cast<uint16_t>(m_pRegisterList->currentIndex());
    QLineEdit* target = m_pFreeEdit;
    // If several fields have the listed register, the last one wins. If none has it, the free edit
    // shows the value. If one does, that field's edit is read twice in one plan.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].reg == listed)
            target = m_pEdits[i];
    plan.emplace_back(listed, target);
    return plan;
}
