#pragma once
// The CANopen console: a modal test dialog that connects a USB-CAN adapter, probes the drive's
// CANopen node, lists every frame and sends hand-typed frames and fixed CANopen sequences.
// The work is done by CanOpenSession; the dialog only reads its controls.
#include "link/canframelist.h"
#include "link/canopensession.h"

#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CCanOpenDlg : public QDialog {
    Q_OBJECT
public:
    // config: the adapter to use (by default the profile's); identity: what the probe expects.
    explicit CCanOpenDlg(QWidget* parent = nullptr);
    CCanOpenDlg(platform::CanAdapterConfig config, CanIdentity identity, QWidget* parent = nullptr);
    ~CCanOpenDlg() override;

    // The buttons' handlers.
    void OnCanConnect();
    void OnCanClose();
    void OnSendRow(int row);  // 0..7
    void OnModePP();
    void OnModePV();
    void OnModePT();
    void OnPositionTrigger();
    void OnSetSpeed();
    void OnSetTorque();
    void OnEnable();
    void OnDisable();
    void OnTpdoConfig();
    void OnRpdoConfig();
    void OnClearList();

    // Controls, for whoever drives the dialog without a mouse.
    QComboBox* ChannelCombo() const { return m_channel; }
    QComboBox* AdapterCombo() const { return m_adapter; }
    QComboBox* BaudCombo() const { return m_baud; }
    QComboBox* TargetCombo() const { return m_target; }
    QLineEdit* IdEdit(int row) const { return m_ids[static_cast<size_t>(row)]; }
    QLineEdit* DataEdit(int row) const { return m_data[static_cast<size_t>(row)]; }
    QLineEdit* PositionEdit() const { return m_position; }
    QLineEdit* ProfileVelocityEdit() const { return m_profileVelocity; }
    QLineEdit* VelocityEdit() const { return m_velocity; }
    QLineEdit* TorqueEdit() const { return m_torque; }
    QPushButton* Button(const QString& text) const;
    CCanFrameListModel* FrameList() const { return m_model; }
    CColoredListCtrl* FrameListView() const { return m_list; }
    CanOpenSession* Session() const { return m_session.get(); }

    void done(int result) override;

private:
    void Build();
    // The channel of a send: "CAN2" before any connect shows text and sends on CAN1.
    int SendChannel(const QString& can2Text);
    void SendSequence(CanSequence sequence);
    // The set-points typed; false (after the box) when one is refused.
    bool ReadSetPoints(CanSequence sequence, CanSetPoints* out);

    QComboBox* m_channel = nullptr;
    QComboBox* m_adapter = nullptr;
    QComboBox* m_baud = nullptr;
    QCheckBox* m_stopReceive = nullptr;
    std::array<QLineEdit*, 8> m_ids{};
    std::array<QLineEdit*, 8> m_data{};
    QComboBox* m_target = nullptr;
    QLineEdit* m_position = nullptr;
    QLineEdit* m_profileVelocity = nullptr;
    QLineEdit* m_velocity = nullptr;
    QLineEdit* m_torque = nullptr;
    CColoredListCtrl* m_list = nullptr;
    CCanFrameListModel* m_model = nullptr;
    std::unique_ptr<CanOpenSession> m_session;
};
