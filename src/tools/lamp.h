#pragma once
// The lamp of a digital input or output, as the monitor view and the I/O monitor show it: lit or
// dark. While the link fails it keeps its last state and says so with a red ring (and a tooltip).
// Tests read the dynamic properties "lit" and "failing".
#include <QLabel>

class CLamp : public QLabel {
    Q_OBJECT
public:
    explicit CLamp(const QString& objectName, QWidget* parent = nullptr);

    void SetLit(bool lit);
    bool IsLit() const { return m_bLit; }
    // The last read of this lamp's port failed: the state shown is the last good one.
    void SetFailing(bool failing);
    bool IsFailing() const { return m_bFailing; }

    // The tooltip of a failing lamp.
    static QString FailingText() { return QStringLiteral("读取失败：显示的是上一次读到的状态"); }

private:
    void Redraw();

    bool m_bLit = false;
    bool m_bFailing = false;
};

// One poll of the drive's I/O on its eight input and four output lamps: lamp i shows bit i; a port
// whose read failed keeps its lamps as they were, marked as failing.
void ShowIoLamps(CLamp* const (&inputs)[8], CLamp* const (&outputs)[4], int inputBits, int outputBits,
                 bool inputsFailed, bool outputsFailed);
