/*
 * Builds the CANopen console dialog and turns its buttons into frames for a CanOpenSession. The
 * session is created after Build, from a loaded or given adapter config and identity, and hands
 * rows back through a callback into the frame list model. A manual send parses one ID and up to
 * eight data bytes from a row of line edits. The CANopen buttons read their set points, pick the
 * channel and node, and send the sequence BuildCanSequence makes. Any done result shuts the
 * session down, and the destructor frees it before the model.
 */
#include "link/canopendlg.h"

#include "platform/ui/messagebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The starting DATA texts of the eight manual rows, indexed by row.
const char* const kDefaultData[8] = {"23 FF 60 00 E8 03 00 00", "2B 00 20 00 1A 00 00 00", "2F 40 60 00 06 00 00 00",
                                     "2F 40 60 00 07 00 00 00", "2F 40 60 00 0F 00 00 00", "2F 40 60 00 80 00 00 00",
                                     "23 83 60 00 E8 03 00 00", "23 84 60 00 E8 03 00 00"};

// The box has no parent until a layout it is added to gives it one.
QComboBox* Combo(const QStringList& items, int current = 0)
{
    auto* c = new QComboBox;
    c->addItems(items);
    c->setCurrentIndex(current);
    return c;
}

// Both ends are included: Numbers(1, 20) gives twenty entries.
QStringList Numbers(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QString::number(i);
    return out;
}

} // namespace

// Delegates, loading the stored adapter config and identity at construction.
CCanOpenDlg::CCanOpenDlg(QWidget* parent) : CCanOpenDlg(platform::LoadCanAdapterConfig(), LoadCanIdentity(), parent) {}

CCanOpenDlg::CCanOpenDlg(platform::CanAdapterConfig config, CanIdentity identity, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CCanOpenDlg"));
    setWindowTitle(QStringLiteral("CANOpen"));
    setModal(true);
    // Build must run first: it creates m_model, which the session and its callback use.
    Build();
    // The callback appends each batch of rows the session reports to the list, where each row gets
    // its number from the row counter.
    m_session = std::make_unique<CanOpenSession>(std::move(config), identity, m_model,
                                                 [this](const std::vector<CanListEntry>& rows) { m_model->Append(rows); });
}

CCanOpenDlg::~CCanOpenDlg()
{
    // The workers go before the list they feed.
    m_session.reset();
}

void CCanOpenDlg::done(int result)
{
    // Runs for accept, reject and done alike, so the session is shut down before the dialog
    // closes; without a session the dialog just closes.
    if (m_session)
        m_session->Shutdown();
    QDialog::done(result);
}

void CCanOpenDlg::Build()
{
    auto* root = new QVBoxLayout(this);
    // Each button is made non-auto-default, so Enter in a line edit does not press it, and its
    // click calls the given member slot.
    auto button = [this](const QString& text, void (CCanOpenDlg::*slot)()) {
        auto* b = new QPushButton(text);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };

    // ---- settings ----
    auto* settings = new QGroupBox(QStringLiteral("设置区"));
    auto* sl = new QHBoxLayout(settings);
    m_channel = Combo({QStringLiteral("CAN1"), QStringLiteral("CAN2")});
    m_adapter = Combo({QStringLiteral("USB_CAN"), QStringLiteral("USB_CAN2")}, 1);
    m_baud = Combo({QStringLiteral("250K"), QStringLiteral("500K"), QStringLiteral("1000K")}, 2);
    m_stopReceive = new QCheckBox(QStringLiteral("CAN停止接收"));
    // Nothing reads this box; the list always shows what arrives.
    m_stopReceive->setEnabled(false);
    sl->addWidget(new QLabel(QStringLiteral("CAN通道：")));
    sl->addWidget(m_channel);
    sl->addWidget(new QLabel(QStringLiteral("设备类型：")));
    sl->addWidget(m_adapter);
    sl->addWidget(new QLabel(QStringLiteral("波特率：")));
    sl->addWidget(m_baud);
    sl->addWidget(m_stopReceive);
    sl->addStretch();
    sl->addWidget(button(QStringLiteral("连接设备"), &CCanOpenDlg::OnCanConnect));
    sl->addWidget(button(QStringLiteral("关闭设备"), &CCanOpenDlg::OnCanClose));
    root->addWidget(settings);

    // ---- manual send ----
    auto* manual = new QGroupBox(QStringLiteral("手动发送区"));
    auto* ml = new QGridLayout(manual);
    // Eight rows in two blocks of four: row % 4 gives the grid row and row / 4 picks the block of
    // five columns. Row 6 lands on grid row 2, columns 5 to 9.
    for (int row = 0; row < 8; ++row) {
        const int r = row % 4;
        const int c = (row / 4) * 5;
        m_ids[static_cast<size_t>(row)] = new QLineEdit(QStringLiteral("00 00 06 01"));
        m_data[static_cast<size_t>(row)] = new QLineEdit(QString::fromLatin1(kDefaultData[row]));
        m_ids[static_cast<size_t>(row)]->setMinimumWidth(90);
        m_data[static_cast<size_t>(row)]->setMinimumWidth(170);
        auto* send = new QPushButton(QStringLiteral("发送"));
        send->setAutoDefault(false);
        // The names send1 to send8 tell the eight same-text buttons apart.
        send->setObjectName(QStringLiteral("send%1").arg(row + 1));
        // row is captured by value, so each button sends its own row.
        connect(send, &QPushButton::clicked, this, [this, row] { OnSendRow(row); });
        ml->addWidget(new QLabel(QStringLiteral("ID：")), r, c);
        ml->addWidget(m_ids[static_cast<size_t>(row)], r, c + 1);
        ml->addWidget(new QLabel(QStringLiteral("DATA：")), r, c + 2);
        ml->addWidget(m_data[static_cast<size_t>(row)], r, c + 3);
        ml->addWidget(send, r, c + 4);
    }
    root->addWidget(manual);

    // ---- CANopen ----
    auto* co = new QGroupBox(QStringLiteral("CANOpen配置区"));
    auto* cl = new QGridLayout(co);
    // Index 0 stands for node 1; SendSequence adds 1 to the index.
    m_target = Combo(Numbers(1, 20));
    m_position = new QLineEdit(QStringLiteral("60 EA 00 00"));
    m_profileVelocity = new QLineEdit(QStringLiteral("B8 0B 00 00"));
    m_velocity = new QLineEdit(QStringLiteral("64 00 00 00"));
    m_torque = new QLineEdit(QStringLiteral("64 00 00 00"));
    cl->addWidget(new QLabel(QStringLiteral("目标ID：")), 0, 0);
    cl->addWidget(m_target, 0, 1);
    cl->addWidget(button(QStringLiteral("PP位置模式"), &CCanOpenDlg::OnModePP), 0, 2);
    cl->addWidget(button(QStringLiteral("PV速度模式"), &CCanOpenDlg::OnModePV), 0, 3);
    cl->addWidget(button(QStringLiteral("PT转矩模式"), &CCanOpenDlg::OnModePT), 0, 4);
    cl->addWidget(button(QStringLiteral("使能"), &CCanOpenDlg::OnEnable), 0, 5);
    cl->addWidget(button(QStringLiteral("失能"), &CCanOpenDlg::OnDisable), 0, 6);
    cl->addWidget(new QLabel(QStringLiteral("给定脉冲：")), 1, 0);
    cl->addWidget(m_position, 1, 1);
    cl->addWidget(new QLabel(QStringLiteral("给定速度：")), 1, 2);
    cl->addWidget(m_profileVelocity, 1, 3);
    cl->addWidget(button(QStringLiteral("位置触发"), &CCanOpenDlg::OnPositionTrigger), 1, 4);
    cl->addWidget(new QLabel(QStringLiteral("给定速度：")), 2, 0);
    cl->addWidget(m_velocity, 2, 1);
    cl->addWidget(button(QStringLiteral("速度设定"), &CCanOpenDlg::OnSetSpeed), 2, 2);
    cl->addWidget(new QLabel(QStringLiteral("给定转矩：")), 2, 3);
    cl->addWidget(m_torque, 2, 4);
    cl->addWidget(button(QStringLiteral("转矩设定"), &CCanOpenDlg::OnSetTorque), 2, 5);

    // The PDO buttons send fixed mappings; these lists choose nothing yet.
    const QStringList objects = {
        QStringLiteral("空"),       QStringLiteral("OB6040H"),   QStringLiteral("OB6041H"),   QStringLiteral("OB6060H"),
        QStringLiteral("OB6061H"),  QStringLiteral("OB6062H"),   QStringLiteral("OB6063H"),   QStringLiteral("OB6069H"),
        QStringLiteral("OB606BH"),  QStringLiteral("OB606CH"),   QStringLiteral("OB606DH"),   QStringLiteral("OB606EH"),
        QStringLiteral("OB606FH"),  QStringLiteral("OB6070H"),   QStringLiteral("OB6071H"),   QStringLiteral("OB607AH"),
        QStringLiteral("OB6081H"),  QStringLiteral("OB6083H"),   QStringLiteral("OB6084H"),   QStringLiteral("OB6087H"),
        QStringLiteral("OB6093H_1"), QStringLiteral("OB6093H_2"), QStringLiteral("OB60FFH")};
    auto* pdo = new QHBoxLayout;
    auto fixed = [pdo](const QString& label, QComboBox* combo) {
        combo->setEnabled(false);
        combo->setToolTip(QStringLiteral("PDO配置按固定映射发送"));
        pdo->addWidget(new QLabel(label));
        pdo->addWidget(combo);
    };
    fixed(QStringLiteral("TPDO"), Combo(Numbers(1, 4)));
    fixed(QStringLiteral("RPDO"), Combo(Numbers(1, 4)));
    for (int i = 1; i <= 4; ++i)
        fixed(QStringLiteral("SUB%1").arg(i), Combo(objects));
    fixed(QStringLiteral("Time"), Combo({"5", "10", "20", "30", "50", "100", "200"}));
    fixed(QStringLiteral("Style"), Combo({"1", "2", "5", "10", "254", "255"}));
    pdo->addStretch();
    pdo->addWidget(button(QStringLiteral("TPDO配置"), &CCanOpenDlg::OnTpdoConfig));
    pdo->addWidget(button(QStringLiteral("RPDO配置"), &CCanOpenDlg::OnRpdoConfig));
    cl->addLayout(pdo, 3, 0, 1, 7);
    root->addWidget(co);

    // ---- frame list ----
    m_model = new CCanFrameListModel(this);
    // setModel sets the column widths and connects the scroll to the bottom.
    m_list = new CColoredListCtrl;
    m_list->setModel(m_model);
    m_list->setMinimumHeight(220);
    root->addWidget(m_list, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(button(QStringLiteral("数据清空"), &CCanOpenDlg::OnClearList));
    root->addLayout(bottom);
    resize(1050, 820);
}

// Searches all descendant push buttons by their visible text; the first match wins, and nullptr
// comes back when none has that text.
QPushButton* CCanOpenDlg::Button(const QString& text) const
{
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

int CCanOpenDlg::SendChannel(const QString& can2Text)
{
    // Index 1 is CAN2; any other index gives CAN1.
    const int ch = m_channel->currentIndex() == 1 ? 1 : 0;
    // CAN2 before the session has connected: the given text is shown when it is not empty, and
    // channel 0 is returned instead.
    if (ch == 1 && !m_session->HasConnected()) {
        if (!can2Text.isEmpty())
            ui::ShowMessageBox(can2Text);
        return 0;
    }
    return ch;
}

void CCanOpenDlg::OnCanConnect()
{
    // Only the combo indices are passed; the session interprets them.
    CanConnectSettings s;
    s.channel = m_channel->currentIndex();
    s.adapterKind = m_adapter->currentIndex();
    s.baudIndex = m_baud->currentIndex();
    s.targetIndex = m_target->currentIndex();
    m_session->Connect(s);
}

void CCanOpenDlg::OnCanClose() { m_session->Close(); }

void CCanOpenDlg::OnSendRow(int row)
{
    // Guards the index into m_ids and m_data; the buttons pass only 0..7.
    if (row < 0 || row > 7)
        return;
    // The ID is checked before the data, so a row with both wrong reports only the ID.
    const CanIdText id = ParseCanId(m_ids[static_cast<size_t>(row)]->text());
    if (!id.ok) {
        ui::ShowMessageBox(HexFormatErrorText(QStringLiteral("ID"), id.error));
        return;
    }
    // At most eight bytes are accepted, the size of a classic CAN data field.
    const HexBytes data = ParseHexBytes(m_data[static_cast<size_t>(row)]->text(), 8);
    if (!data.ok) {
        ui::ShowMessageBox(HexFormatErrorText(QStringLiteral("DATA"), data.error));
        return;
    }
    // The channel is chosen only after both texts have parsed, so a format error never shows the
    // CAN2 message as well.
    const int ch = SendChannel(ManualCan2BeforeConnectText());
    m_session->Send(ch, {MakeCanFrame(id.id, data.bytes)}, true);
}

bool CCanOpenDlg::ReadSetPoints(CanSequence sequence, CanSetPoints* out)
{
    // Shows its own box when the text is bad and returns false; ParseSetPoint fills value.
    auto read = [](QLineEdit* edit, const QString& what, uint32_t* value) {
        const HexBytes bytes = ParseSetPoint(edit->text(), value);
        if (!bytes.ok)
            ui::ShowMessageBox(HexFormatErrorText(what, bytes.error));
        return bytes.ok;
    };
    switch (sequence) {
    case CanSequence::PositionTrigger:
        // The && stops at the first bad field, so only one box appears and the profile velocity is
        // not read.
        return read(m_position, QStringLiteral("给定脉冲"), &out->targetPosition) &&
               read(m_profileVelocity, QStringLiteral("给定速度"), &out->profileVelocity);
    case CanSequence::SetSpeed: return read(m_velocity, QStringLiteral("给定速度"), &out->targetVelocity);
    case CanSequence::SetTorque: return read(m_torque, QStringLiteral("给定转矩"), &out->targetTorque);
    // The mode, enable, disable and PDO sequences take no typed set point.
    default: return true;
    }
}

void CCanOpenDlg::SendSequence(CanSequence sequence)
{
    // Fields that the sequence does not read keep the defaults of CanSetPoints.
    CanSetPoints setPoints;
    if (!ReadSetPoints(sequence, &setPoints))
        return;
    // Set points are read first, so a bad field shows its box and the CAN2 message never appears.
    const int ch = SendChannel(Can2BeforeConnectText(sequence));
    const int node = m_target->currentIndex() + 1;
    m_session->Send(ch, BuildCanSequence(sequence, node, setPoints), true);
}

void CCanOpenDlg::OnModePP() { SendSequence(CanSequence::ModePP); }
void CCanOpenDlg::OnModePV() { SendSequence(CanSequence::ModePV); }
void CCanOpenDlg::OnModePT() { SendSequence(CanSequence::ModePT); }
void CCanOpenDlg::OnPositionTrigger() { SendSequence(CanSequence::PositionTrigger); }
void CCanOpenDlg::OnSetSpeed() { SendSequence(CanSequence::SetSpeed); }
void CCanOpenDlg::OnSetTorque() { SendSequence(CanSequence::SetTorque); }
void CCanOpenDlg::OnEnable() { SendSequence(CanSequence::Enable); }
void CCanOpenDlg::OnDisable() { SendSequence(CanSequence::Disable); }
void CCanOpenDlg::OnTpdoConfig() { SendSequence(CanSequence::TpdoConfig); }
void CCanOpenDlg::OnRpdoConfig() { SendSequence(CanSequence::RpdoConfig); }
// Only the model is emptied; g_CanRowCounter keeps its value.
void CCanOpenDlg::OnClearList() { m_model->Clear(); }
