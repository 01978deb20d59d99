#pragma once
// Progress of a running data exchange: a small modeless window with a title, one status line and
// a bar. It only watches the progress state and the owner's busy flag, and closes itself when the
// exchange is over, showing where the exchange got to; while a modal box is open it waits for the
// box to return first. The progress state wakes it for a step that moves the bar and a new text,
// never more often than its screen shows a new picture, and at once for the end and for a cleared
// busy flag.
#include "core/progressstate.h"

#include <QDialog>
#include <QElapsedTimer>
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
    // A window of work that claims no busy flag (the parameter text file): it closes at the end of
    // the progress state.
    explicit CParaEditorProgress(QWidget* parent);
    ~CParaEditorProgress() override;

    QLabel* m_staticText = nullptr;
    QProgressBar* m_progress = nullptr;

    // Shows the window modeless and starts following the exchange.
    void OnInitDialog();
    // Shows the progress state now (and closes the window when the exchange is over).
    void OnTimer();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The progress state's call: the state shown now, or at the screen's next picture.
    void OnWake();
    // Puts count on the bar when it moves the bar (always when last).
    void ShowCount(int count, bool last);
    // The steps of the count that move the bar by one of the style's chunks.
    int StepsPerChunk() const;
    // Closes the window now, or once no modal box is open any more.
    void CloseWhenNoBoxIsOpen();

    const std::atomic<int>& m_busy;
    QTimer* m_timer = nullptr;       // the look at the busy flag
    QTimer* m_frameTimer = nullptr;  // a wake that came within a picture of the last
    QElapsedTimer m_sinceShown;
    int m_frameMs = 0;
    bool m_bClosePending = false;
    bool m_bClosing = false;
};
