#pragma once
// Progress of a running data exchange: a small modeless window with a title, one status line and
// a bar. It only watches the progress state and the owner's busy flag (every 25 ms, never more often
// than its screen shows a new picture), and closes itself when the exchange is over, showing where
// the exchange got to; while a modal box is open it waits for the box to return first.
#include "core/progressstate.h"

#include <QDialog>
#include <QString>
#include <atomic>

class QLabel;
class QProgressBar;
class QTimer;

class CParaEditorProgress : public QDialog {
    Q_OBJECT
public:
    // busyFlag: the busy flag of the exchange the window follows; it closes when that flag is 0.
    explicit CParaEditorProgress(const std::atomic<int>& busyFlag, QWidget* parent = nullptr);

    QLabel* m_staticText = nullptr;
    QProgressBar* m_progress = nullptr;

    // Shows the window modeless and starts following the exchange.
    void OnInitDialog();
    void OnTimer();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Puts count on the bar when it moves the bar (always when last).
    void ShowCount(int count, bool last);
    // Closes the window now, or once no modal box is open any more.
    void CloseWhenNoBoxIsOpen();

    const std::atomic<int>& m_busy;
    QTimer* m_timer = nullptr;
    bool m_bClosePending = false;
    bool m_bClosing = false;
};
