#pragma once
// "示波器数据分析": maximum, minimum, their difference and mean of each channel's display points
// between the cursor times X1 and X2.
#include "scope/scoperecord.h"

#include <QDialog>
#include <cstddef>

class QPushButton;
class QTableWidget;

// One channel between t1 and t2 (inclusive): count 0 leaves max and min as they were and sets
// mean 0.
struct ScopeChannelAnalysis {
    double max = 0.0;
    double min = 0.0;
    double mean = 0.0;
    std::size_t count = 0;
};
void AnalyzeChannel(const std::vector<double>& time, const std::vector<double>& value, double t1, double t2,
                    ScopeChannelAnalysis& result);

class RVScopeAnalyze : public QDialog {
    Q_OBJECT
public:
    // display: the display lists of the scope view that opens the dialog; they outlive it.
    explicit RVScopeAnalyze(const ScopeLists& display, QWidget* parent = nullptr);

    // "开始分析": swaps g_CursorX1Value and g_CursorX2Value when X2 < X1, analyses the four channels
    // of the display lists and fills the table; a channel with no point between the cursors shows
    // "无数据" instead of numbers.
    void OnAnalyze();

    QTableWidget* List() const { return m_wndList; }
    QPushButton* AnalyzeButton() const { return m_pAnalyze; }
    const ScopeChannelAnalysis& Result(int ch) const { return m_result[ch]; }

private:
    const ScopeLists& m_display;
    QTableWidget* m_wndList = nullptr;
    QPushButton* m_pAnalyze = nullptr;
    ScopeChannelAnalysis m_result[4];
};
