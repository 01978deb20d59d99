// The home views, checked on rendered images: the background, where each text's top-left corner
// lands for a few window sizes, the fixed offset of the version line, clipping without scaling;
// and the start view of the real frame.
#include "app/mainfrm.h"
#include "app/panes/gzhomeview.h"
#include "app/panes/lkhomeview.h"
#include "app/panes/rvhomeview.h"
#include "common/framefixture.h"

#include <QImage>
#include <QRect>
#include <functional>
#include <memory>
#include <string>

namespace {

const QColor kBackground(109, 106, 105);

QImage Render(CView& view, const QSize& size)
{
    view.resize(size);
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The bounding box of the pixels of exactly colour within area (an empty rectangle for none).
QRect Extent(const QImage& image, const QColor& colour, const QRect& area)
{
    const QRgb want = colour.rgb();
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

struct HomeCase {
    const char* name;
    std::function<CView*()> make;
    QColor colour;
    double xDivisor;
};
void PrintTo(const HomeCase& c, std::ostream* os) { *os << c.name; }

class HomeView : public ::testing::TestWithParam<HomeCase> {};

TEST_P(HomeView, TheTitleStartsAtItsCornerForEverySize)
{
    const HomeCase& c = GetParam();
    std::unique_ptr<CView> view(c.make());
    int height = -1;
    for (QSize size : {QSize(1000, 600), QSize(1400, 800), QSize(1600, 500)}) {
        const QImage image = Render(*view, size);
        EXPECT_EQ(QColor(image.pixel(2, 2)), kBackground);
        EXPECT_EQ(QColor(image.pixel(size.width() - 3, size.height() - 3)), kBackground);
        const int x = static_cast<int>(size.width() / c.xDivisor);
        const int y = static_cast<int>(size.height() / 2.5);
        // Nothing of the title above or left of its corner (top-left anchoring, not the baseline).
        const QRect all = Extent(image, c.colour, image.rect());
        ASSERT_FALSE(all.isEmpty()) << size.width();
        EXPECT_GE(all.left(), x) << size.width();
        EXPECT_GE(all.top(), y) << size.width();
        // The glyphs begin just after the corner: within a side bearing and the line's leading.
        EXPECT_LT(all.left(), x + 16) << size.width();
        EXPECT_LT(all.top(), y + 40) << size.width();
        // Large letters: about a line of 65 to 80 points.
        const QRect title = Extent(image, c.colour, QRect(x, y, size.width(), 118));
        EXPECT_GT(title.height(), 45);
        EXPECT_GT(title.width(), 250);
        if (height >= 0) {
            EXPECT_EQ(title.height(), height) << "the letters keep their size";
        }
        height = title.height();
    }
}

INSTANTIATE_TEST_SUITE_P(Frame, HomeView,
                         ::testing::Values(HomeCase{"RV", [] { return new CRVHomeView; }, Qt::white, 3.4},
                                           HomeCase{"LK", [] { return new CLKHomeView; }, QColor(150, 150, 150), 3.4},
                                           HomeCase{"GZ", [] { return new CGZHomeView; }, QColor(150, 150, 150), 8.3}),
                         [](const ::testing::TestParamInfo<HomeCase>& info) { return std::string(info.param.name); });

TEST(HomeViews, TheVersionLineKeepsItsOffsetFromTheTitleCorner)
{
    CRVHomeView view;
    for (QSize size : {QSize(1000, 600), QSize(1400, 800)}) {
        const QImage image = Render(view, size);
        const int x = static_cast<int>(size.width() / 3.4);
        const int y = static_cast<int>(size.height() / 2.5);
        // Below the title's letters (no descenders in "CorvaneRV"), the version line alone.
        const QRect version = Extent(image, Qt::white, QRect(0, y + 118, size.width(), size.height()));
        ASSERT_FALSE(version.isEmpty()) << size.width();
        EXPECT_GE(version.left(), x + 400) << size.width();
        EXPECT_LT(version.left(), x + 400 + 10) << size.width();
        EXPECT_GE(version.top(), y + 120) << size.width();
        EXPECT_LT(version.top(), y + 120 + 20) << size.width();
        // A smaller line than the title.
        EXPECT_LT(version.height(), 40);
        EXPECT_GT(version.width(), 100);
    }
}

TEST(HomeViews, InANarrowWindowTheTextIsClippedNotScaled)
{
    CRVHomeView view;
    const QImage wide = Render(view, QSize(1200, 600));
    const QImage narrow = Render(view, QSize(400, 600));
    const QRect wideTitle = Extent(wide, Qt::white, QRect(0, 0, 1200, 360));
    const QRect narrowTitle = Extent(narrow, Qt::white, QRect(0, 0, 400, 360));
    ASSERT_FALSE(narrowTitle.isEmpty());
    EXPECT_EQ(narrowTitle.height(), wideTitle.height());
    // It runs to the right edge.
    EXPECT_EQ(narrowTitle.right(), 399);
    EXPECT_EQ(narrowTitle.left() - static_cast<int>(400 / 3.4), wideTitle.left() - static_cast<int>(1200 / 3.4));
}

class StartView : public MainFrameTest {};

TEST_F(StartView, TheFrameShowsTheRVHomePageInItsWorkArea)
{
    ASSERT_TRUE(MakeFrame());
    frame->SendFrameMessage(WM_TREE_SELECT_RV, 0, 0);
    auto* home = frame->GetWorkView<CRVHomeView>();
    ASSERT_NE(home, nullptr);
    frame->resize(1200, 800);
    frame->show();
    const QImage image = home->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(2, 2)), kBackground);
    EXPECT_FALSE(Extent(image, Qt::white, image.rect()).isEmpty());
}

} // namespace
