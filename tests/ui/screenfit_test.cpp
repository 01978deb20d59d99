// Windows kept within a screen's available area: a window's rectangle moved and shrunk into the
// area, and the least size a window's client area may have there.
#include "platform/ui/screenfit.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>

namespace {

struct FitCase {
    const char* label;
    QRect frame;
    QRect area;
    QRect fitted;
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.label; }

class FitIntoArea : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitIntoArea, GivesTheRectangleWithinTheArea)
{
    const FitCase& c = GetParam();
    const QRect fitted = ui::FitIntoArea(c.frame, c.area);
    EXPECT_EQ(fitted, c.fitted) << fitted.x() << "," << fitted.y() << " " << fitted.width() << "x" << fitted.height();
    if (!c.area.isEmpty())
        EXPECT_TRUE(c.area.contains(fitted));
}

// A 1366 x 768 screen with a panel of 32 along its top; a second screen right of it.
const QRect kArea(0, 32, 1366, 736);
const QRect kSecond(1366, 0, 1024, 768);

INSTANTIATE_TEST_SUITE_P(
    Screens, FitIntoArea,
    ::testing::Values(
        FitCase{"inside_stays", QRect(100, 100, 800, 500), kArea, QRect(100, 100, 800, 500)},
        FitCase{"whole_area_stays", kArea, kArea, kArea},
        FitCase{"kept_from_1920x1080", QRect(0, 0, 1920, 1080), kArea, kArea},
        FitCase{"too_high_only", QRect(200, 40, 900, 797), kArea, QRect(200, 32, 900, 736)},
        FitCase{"past_right_and_bottom", QRect(1000, 600, 800, 400), kArea, QRect(566, 368, 800, 400)},
        FitCase{"under_the_panel", QRect(50, 0, 800, 400), kArea, QRect(50, 32, 800, 400)},
        FitCase{"left_of_the_screen", QRect(-300, 100, 800, 400), kArea, QRect(0, 100, 800, 400)},
        FitCase{"on_a_screen_gone", QRect(2500, 200, 800, 400), kArea, QRect(566, 200, 800, 400)},
        FitCase{"second_screen", QRect(1300, -20, 1200, 900), kSecond, kSecond},
        FitCase{"no_area", QRect(5, 5, 3000, 3000), QRect(), QRect(5, 5, 3000, 3000)}));

TEST(MinimumWithinArea, IsWhatTheContentsNeedOrWhatTheAreaLeavesBesideTheFrame)
{
    const QMargins frame(4, 30, 4, 4);
    // Room enough: the contents' own least size.
    EXPECT_EQ(ui::MinimumWithinArea(QSize(279, 586), frame, kArea), QSize(279, 586));
    // The editor's panes stacked: no more than the area holds with the frame around it.
    EXPECT_EQ(ui::MinimumWithinArea(QSize(279, 797), frame, kArea), QSize(279, 702));
    EXPECT_EQ(ui::MinimumWithinArea(QSize(2000, 797), QMargins(), kArea), QSize(1366, 736));
    // No screen known: nothing is cut.
    EXPECT_EQ(ui::MinimumWithinArea(QSize(279, 797), frame, QRect()), QSize(279, 797));
    // A frame larger than the area leaves nothing rather than less.
    EXPECT_EQ(ui::MinimumWithinArea(QSize(279, 797), QMargins(0, 800, 0, 0), kArea), QSize(279, 0));
}

// A shown window past the area's lower right corner, larger than it: in the area afterwards, frame
// included; one that lies within stays where it is.
TEST(FitWindowIntoArea, MovesAndShrinksAShownWindowFrameIncluded)
{
    QWidget window;
    window.setGeometry(700, 500, 900, 400);
    window.show();
    QCoreApplication::processEvents();
    const QRect area(0, 0, 800, 600);
    ui::FitWindowIntoArea(&window, area);
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(window.frameGeometry()));
    EXPECT_EQ(window.frameGeometry().width(), 800);
    EXPECT_EQ(window.frameGeometry().bottom(), 599);

    window.setGeometry(100, 100, 300, 200);
    QCoreApplication::processEvents();
    const QRect inside = window.frameGeometry();
    ui::FitWindowIntoArea(&window, area);
    EXPECT_EQ(window.frameGeometry(), inside);
}

} // namespace
