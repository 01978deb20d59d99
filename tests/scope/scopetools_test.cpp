// The data window's table over the display lists, and the analysis between the cursor times.
#include "scope/rvscopeanalyze.h"
#include "scope/rvscopewatchview.h"
#include "core/outputlog.h"
#include "common/capture.h"
#include "scopetestutil.h"

#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <vector>

using namespace scopetest;

namespace {

// Also zeroes the two cursor time globals after each test, since the analysis dialog writes them.
class ScopeTools : public ScopeTest {
protected:
    void TearDown() override
    {
        g_CursorX1Value = 0;
        g_CursorX2Value = 0;
        ScopeTest::TearDown();
    }

    // gtest builds a new fixture per test, so these lists start empty each time.
    ScopeLists display;  // the display lists of a scope view
};

// Six decimals, the form the data table and analysis cells use; 0.001 gives "0.001000".
QString F(double v) { return QString::asprintf("%f", v); }

} // namespace

// ---- Data window -----------------------------------------------------------------------------------

TEST_F(ScopeTools, TwoChannelsOf2048PointsGive2048RowsWithTheTimeOfChannelOne)
{
    // Channel 1 advances 1 ms per point and channel 3 advances 2 ms. The time column is taken from
    // channel 1 only.
    for (int i = 0; i < 2048; ++i) {
        display.Append(0, i * 0.001, i * 0.5);
        display.Append(2, i * 0.002, -i);  // another time base: not shown
    }
    CScopeDataModel model;
    model.Fill(display);
    // Rows follow the longest channel, 2048 here. Columns are index, time and the four channels.
    ASSERT_EQ(model.rowCount(), 2048);
    ASSERT_EQ(model.columnCount(), 6);
    const QStringList headers{"序号", "时间", "通道1", "通道2", "通道3", "通道4"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), headers[c]);
    for (int row : {0, 1, 1000, 2047}) {
        // The index column counts from 1. Empty channels give empty cells, and a row past the end
        // gives empty text.
        EXPECT_EQ(model.CellText(row, 0), QString::number(row + 1));
        EXPECT_EQ(model.CellText(row, 1), F(row * 0.001));
        EXPECT_EQ(model.CellText(row, 2), F(row * 0.5));
        EXPECT_EQ(model.CellText(row, 3), "");
        EXPECT_EQ(model.CellText(row, 4), F(-row));
        EXPECT_EQ(model.CellText(row, 5), "");
        EXPECT_EQ(model.data(model.index(row, 4)).toString(), model.CellText(row, 4));
    }
    EXPECT_EQ(model.CellText(1, 1), "0.001000");
    EXPECT_EQ(model.CellText(2048, 0), "");
}

// The time column comes from the first channel that has values, here channel index 2 with two
// points. Row 2 therefore has no time, although channel index 3 has a third value and sets the row
// count to 3.
TEST_F(ScopeTools, TheTimeComesFromTheFirstChannelWithValuesAndShortChannelsEndEarly)
{
    display.Append(2, 0.5, 1.25);
    display.Append(2, 0.75, 2.5);
    display.Append(3, 9.0, 7.0);
    display.Append(3, 9.5, 8.0);
    display.Append(3, 10.0, 9.0);
    CScopeDataModel model;
    model.Fill(display);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.CellText(0, 1), "0.500000");
    EXPECT_EQ(model.CellText(2, 1), "");  // channel 3 has no third point
    EXPECT_EQ(model.CellText(2, 4), "");
    EXPECT_EQ(model.CellText(2, 5), "9.000000");
    EXPECT_EQ(model.CellText(0, 2), "");
}

// Each OnShowScopeData call fills the pane's model from the lists and writes one line to output
// tab 3, whether the lists are empty or not.
TEST_F(ScopeTools, TheDataWindowListsWhatIsShownAndWritesItsLine)
{
    OutputCapture output;
    CRVScopeWatchView pane;
    for (int i = 0; i < 10; ++i)
        display.Append(1, i, i);
    pane.OnShowScopeData(display);
    EXPECT_EQ(pane.List()->model()->rowCount(), 10);
    EXPECT_EQ(output.LinesOfTab(3), QStringList{"========== 数据窗口输出各通道数据...... =========="});
    // The table keeps its copy: what the scope does next does not change the rows.
    display.Clear();
    EXPECT_EQ(pane.Model()->CellText(9, 3), "9.000000");
    // Empty lists still write the line and leave zero rows.
    pane.OnShowScopeData(display);
    EXPECT_EQ(pane.List()->model()->rowCount(), 0);
    EXPECT_EQ(output.LinesOfTab(3).size(), 2);
}

// ---- Analysis --------------------------------------------------------------------------------------

TEST(ScopeAnalysis, ValuesOneThreeTwoGiveTheirExtremesSpreadAndMean)
{
    // Points with times from 0.1 to 0.2 inclusive are taken, so 0.3 is left out. Values 1, 3 and 2
    // give max 3, min 1 and mean 6 / 3 = 2.
    ScopeChannelAnalysis r;
    AnalyzeChannel({0.1, 0.15, 0.2, 0.3}, {1, 3, 2, 100}, 0.1, 0.2, r);
    EXPECT_EQ(r.count, 3u);
    EXPECT_DOUBLE_EQ(r.max, 3);
    EXPECT_DOUBLE_EQ(r.min, 1);
    EXPECT_DOUBLE_EQ(r.mean, 2);
    // Nothing between: the mean 0, the extremes as they were.
    AnalyzeChannel({0.1, 0.15}, {5, 6}, 0.5, 0.6, r);
    // With no points the count and mean are 0, and max and min keep what the reused struct held
    // from the call before.
    EXPECT_EQ(r.count, 0u);
    EXPECT_DOUBLE_EQ(r.mean, 0);
    EXPECT_DOUBLE_EQ(r.max, 3);
    EXPECT_DOUBLE_EQ(r.min, 1);
}

// The dialog swaps the cursors so X1 is the smaller and writes them back to the globals, then
// analyses each channel between them. Channel 1 over 0.1–0.2 gives 3, 1, spread 3 − 1 = 2 and mean
// 2; channel 4, negated, gives −1, −3, 2 and −2. Channel 2's only point at 0.9 lies outside and
// channel 3 has none, so both show the no-data text.
TEST_F(ScopeTools, TheDialogSwapsTheCursorsAndSaysWhereNoPointLiesBetween)
{
    const std::vector<double> t{0.05, 0.1, 0.15, 0.2, 0.25};
    const std::vector<double> v{-50, 1, 3, 2, 50};
    for (std::size_t i = 0; i < t.size(); ++i) {
        display.Append(0, t[i], v[i]);
        display.Append(3, t[i], -v[i]);
    }
    g_CurveVisible[3] = 0;  // hidden curves are analysed too
    display.Append(1, 0.9, 4);
    g_CursorX1Value = 0.2;
    g_CursorX2Value = 0.1;
    RVScopeAnalyze dialog(display);
    EXPECT_EQ(dialog.windowTitle(), "示波器数据分析");
    EXPECT_EQ(dialog.List()->item(0, 1)->text(), "");  // empty before the first analysis
    // The click runs the analysis, and the cursor swap happens only then.
    dialog.AnalyzeButton()->click();
    EXPECT_DOUBLE_EQ(g_CursorX1Value, 0.1);
    EXPECT_DOUBLE_EQ(g_CursorX2Value, 0.2);
    const QStringList rows{"最大值", "最小值", "最大误差值", "平均值"};
    const QStringList ch1{"3.000000", "1.000000", "2.000000", "2.000000"};
    const QStringList ch4{"-1.000000", "-3.000000", "2.000000", "-2.000000"};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(dialog.List()->item(r, 0)->text(), rows[r]);
        EXPECT_EQ(dialog.List()->item(r, 1)->text(), ch1[r]);
        EXPECT_EQ(dialog.List()->item(r, 2)->text(), "无数据");
        EXPECT_EQ(dialog.List()->item(r, 3)->text(), "无数据");
        EXPECT_EQ(dialog.List()->item(r, 4)->text(), ch4[r]);
    }
}
