/*
 * Computes, for each of four channels, the maximum, minimum, spread and mean of the samples whose
 * time lies between the two X cursors, and shows them in a modal dialog's table. AnalyzeChannel
 * does the pass for one channel. The dialog builds a 4 by 5 table with empty value cells. Each
 * click of the analyze button orders the cursor globals, reruns the pass for every channel and
 * fills columns 1 to 4.
 */
#include "scope/rvscopeanalyze.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

// Pairs time and value by index up to the shorter vector and keeps only samples with t1 <= time <=
// t2. The first kept sample seeds max and min, so old values never mix in. With no sample kept,
// max and min stay as they were and mean is 0. Example: times {0,1,2,3}, values {5,-1,4,9}, t1 1,
// t2 2 give count 2, max 4, min -1, mean 1.5.
void AnalyzeChannel(const std::vector<double>& time, const std::vector<double>& value, double t1, double t2,
                    ScopeChannelAnalysis& result)
{
    double sum = 0.0;
    std::size_t count = 0;
    const std::size_t n = std::min(time.size(), value.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (time[i] < t1 || time[i] > t2)
            continue;
        const double v = value[i];
        if (count == 0) {
            result.max = v;
            result.min = v;
        }
        result.max = std::max(result.max, v);
        result.min = std::min(result.min, v);
        sum += v;
        ++count;
    }
    result.count = count;
    result.mean = count ? sum / static_cast<double>(count) : 0.0;
}

namespace {

// %f prints six decimals, so 1.5 shows as 1.500000.
QString Fixed(double v) { return QString::asprintf("%f", v); }

} // namespace

RVScopeAnalyze::RVScopeAnalyze(const ScopeLists& display, QWidget* parent) : QDialog(parent), m_display(display)
{
    setWindowTitle(QStringLiteral("示波器数据分析"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    auto* groupLayout = new QHBoxLayout(group);
    auto* text = new QLabel(QStringLiteral("示波器数据分析窗口主要完成对示波器内各个通道的数据分析\n\n\n"
                                           "计算光标X1~X2范围内数据的最大值、最小值、最大误差值、平均值"),
                            group);
    text->setWordWrap(true);
    groupLayout->addWidget(text);
    layout->addWidget(group);

    // Column 0 holds the row names and columns 1..4 the channels. The value cells stay empty until
    // an analysis runs.
    m_wndList = new QTableWidget(4, 5, this);
    m_wndList->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("通道1"), QStringLiteral("通道2"),
                                          QStringLiteral("通道3"), QStringLiteral("通道4")});
    m_wndList->verticalHeader()->hide();
    m_wndList->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_wndList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_wndList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_wndList->setShowGrid(true);
    static const char* const rows[4] = {"最大值", "最小值", "最大误差值", "平均值"};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(c == 0 ? QString::fromUtf8(rows[r]) : QString());
            item->setTextAlignment(Qt::AlignCenter);
            m_wndList->setItem(r, c, item);
        }
    m_wndList->setMinimumSize(520, 150);
    layout->addWidget(m_wndList);

    auto* buttons = new QHBoxLayout;
    m_pAnalyze = new QPushButton(QStringLiteral("开始分析"), this);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(m_pAnalyze);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_pAnalyze, &QPushButton::clicked, this, &RVScopeAnalyze::OnAnalyze);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void RVScopeAnalyze::OnAnalyze()
{
    // The cursor globals themselves are swapped, so the range passed on has t1 <= t2 and the
    // cursors stay ordered after the dialog closes.
    if (g_CursorX2Value < g_CursorX1Value)
        std::swap(g_CursorX1Value, g_CursorX2Value);
    for (int ch = 0; ch < 4; ++ch) {
        ScopeChannelAnalysis& r = m_result[ch];
        AnalyzeChannel(m_display.Time[ch], m_display.Value[ch], g_CursorX1Value, g_CursorX2Value, r);
        const QString none = QStringLiteral("无数据");
        // A channel with no sample in range shows "无数据" in all four rows, so untouched max and min
        // values are never printed. The third row is max minus min.
        const QString cells[4] = {r.count ? Fixed(r.max) : none, r.count ? Fixed(r.min) : none,
                                  r.count ? Fixed(r.max - r.min) : none, r.count ? Fixed(r.mean) : none};
        for (int row = 0; row < 4; ++row)
            m_wndList->item(row, ch + 1)->setText(cells[row]);
    }
}
