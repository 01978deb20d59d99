// The looks 205..219: what each id selects, and the look the frame applies from the profile and
// writes back.
#include "app/applook.h"
#include "app/corvanerv1.h"
#include "app/mainfrm.h"
#include "common/qtprint.h"
#include "common/framefixture.h"
#include "platform/profile.h"

#include <QApplication>
#include <QStyle>
#include <optional>

namespace {

struct LookCase {
    unsigned id;
    AppLook look;
    std::optional<Office2007Style> style;
};
// PrintTo names a case by its id alone, so a failing row of the table shows up in gtest output as,
// for example, "212" rather than as the struct's raw bytes.
void PrintTo(const LookCase& c, std::ostream* os) { *os << c.id; }

class LookTable : public ::testing::TestWithParam<LookCase> {};

TEST_P(LookTable, SelectsItsLook)
{
    const LookCase& c = GetParam();
    // Both halves of the selection must match. Because the style is a std::optional, ids 211 to
    // 214 pass only if LookForId gives no style at all, while 215 to 218 must give exactly the
    // style listed.
    const LookSelection selection = LookForId(c.id);
    EXPECT_EQ(selection.look, c.look);
    EXPECT_EQ(selection.style, c.style);
}

// Ids 205 to 210 and 219 each pick a look of their own. All of 211 to 218 give Office2007, and
// only 215 to 218 carry a style. Ids 0, 204 and 220 (zero, and one step outside each end) fall
// back to Office2007 with no style.
INSTANTIATE_TEST_SUITE_P(
    Frame, LookTable,
    ::testing::Values(LookCase{205, AppLook::Windows2000, {}}, LookCase{206, AppLook::OfficeXP, {}},
                      LookCase{207, AppLook::WindowsXP, {}}, LookCase{208, AppLook::Office2003, {}},
                      LookCase{209, AppLook::VisualStudio2005, {}}, LookCase{210, AppLook::VisualStudio2008, {}},
                      LookCase{211, AppLook::Office2007, {}}, LookCase{212, AppLook::Office2007, {}},
                      LookCase{213, AppLook::Office2007, {}}, LookCase{214, AppLook::Office2007, {}},
                      LookCase{215, AppLook::Office2007, Office2007Style::Blue},
                      LookCase{216, AppLook::Office2007, Office2007Style::Black},
                      LookCase{217, AppLook::Office2007, Office2007Style::Silver},
                      LookCase{218, AppLook::Office2007, Office2007Style::Aqua},
                      LookCase{219, AppLook::Windows7, {}}, LookCase{0, AppLook::Office2007, {}},
                      LookCase{204, AppLook::Office2007, {}}, LookCase{220, AppLook::Office2007, {}}));

// Both helpers use the "Workspace/ApplicationLook" key of the profile. SetStoredLook's QSettings
// is destroyed as the function returns, so the value is written out before the frame under test
// opens the profile. StoredLook opens a fresh QSettings and so reads what the frame wrote back.
class Looks : public FrameTest {
protected:
    void SetStoredLook(const QVariant& value)
    {
        QSettings profile = platform::OpenProfile();
        profile.setValue(QStringLiteral("Workspace/ApplicationLook"), value);
    }
    QVariant StoredLook() const { return platform::OpenProfile().value(QStringLiteral("Workspace/ApplicationLook")); }
};

TEST_F(Looks, StoredLook212GivesTheOffice2007LookWithTheStyleInForce)
{
    // Silver is put in force before any frame exists. Since 212 selects no style of its own, the
    // frame has to keep Silver rather than replace it.
    ApplyAppLook(ID_VIEW_APPLOOK_OFF_2007_SILVER);
    SetStoredLook(212);
    CMainFrame frame;
    ASSERT_TRUE(frame.IsCreated());
    EXPECT_EQ(theApp.m_nAppLook, 212u);
    EXPECT_EQ(CurrentAppLook(), AppLook::Office2007);
    EXPECT_EQ(CurrentOffice2007Style(), Office2007Style::Silver);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              PaletteForLook(AppLook::Office2007, Office2007Style::Silver).color(QPalette::Window));
    // Whatever the look, the widget style in force is expected to be Fusion; only the palette
    // changes.
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    EXPECT_EQ(StoredLook().toUInt(), 212u);
}

TEST_F(Looks, WithoutAStoredLookTheFrameAppliesAndStores210)
{
    // The fixture starts each test with no stored value; otherwise the 210 default below could not
    // be told apart from a value left behind.
    ASSERT_FALSE(StoredLook().isValid());
    CMainFrame frame;
    EXPECT_EQ(theApp.m_nAppLook, 210u);
    EXPECT_EQ(CurrentAppLook(), AppLook::VisualStudio2008);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              PaletteForLook(AppLook::VisualStudio2008).color(QPalette::Window));
    EXPECT_EQ(StoredLook().toUInt(), 210u);
}

TEST_F(Looks, AStoredTextThatIsNoNumberGivesTheDefault)
{
    // "blue" does not convert to a number, so the frame treats the key as unset: it applies 210
    // and overwrites the text with 210.
    SetStoredLook(QStringLiteral("blue"));
    CMainFrame frame;
    EXPECT_EQ(theApp.m_nAppLook, 210u);
    EXPECT_EQ(StoredLook().toUInt(), 210u);
}

TEST_F(Looks, ChangingTheLookAppliesAndStoresIt)
{
    CMainFrame frame;
    // OnApplicationLook takes a menu command id. The frame turns ID_VIEW_APPLOOK_OFF_2007_BLACK
    // into look id 216, applies it and stores it at once.
    frame.OnApplicationLook(ID_VIEW_APPLOOK_OFF_2007_BLACK);
    EXPECT_EQ(theApp.m_nAppLook, 216u);
    EXPECT_EQ(CurrentAppLook(), AppLook::Office2007);
    EXPECT_EQ(CurrentOffice2007Style(), Office2007Style::Black);
    EXPECT_EQ(StoredLook().toUInt(), 216u);
    // Readable: light text on the dark frame colour.
    const QPalette palette = QApplication::palette();
    // Black is the one dark Office 2007 style, so here the text must be lighter than the window
    // and not the other way round.
    EXPECT_GT(palette.color(QPalette::WindowText).lightness(), palette.color(QPalette::Window).lightness());
    frame.OnApplicationLook(ID_VIEW_APPLOOK_WINDOWS_7);
    EXPECT_EQ(CurrentAppLook(), AppLook::Windows7);
    EXPECT_EQ(StoredLook().toUInt(), 219u);
}

TEST(FrameLookPalettes, EveryLookHasItsOwnColoursAndReadableText)
{
    // The list holds eleven palettes: seven looks without a style, then Office2007 in each of its
    // four styles. The index printed on a failure counts in that order.
    std::vector<QPalette> palettes;
    for (AppLook look : {AppLook::Windows2000, AppLook::OfficeXP, AppLook::WindowsXP, AppLook::Office2003,
                         AppLook::VisualStudio2005, AppLook::VisualStudio2008, AppLook::Windows7})
        palettes.push_back(PaletteForLook(look));
    for (Office2007Style style : {Office2007Style::Blue, Office2007Style::Black, Office2007Style::Silver, Office2007Style::Aqua})
        palettes.push_back(PaletteForLook(AppLook::Office2007, style));
    for (size_t i = 0; i < palettes.size(); ++i) {
        const QPalette& p = palettes[i];
        // QColor::lightness runs from 0 to 255. A gap above 100 between text and background is
        // asked for window and button colours, and a gap above 60 for highlighted text.
        const int contrast = std::abs(p.color(QPalette::WindowText).lightness() - p.color(QPalette::Window).lightness());
        EXPECT_GT(contrast, 100) << i;
        EXPECT_GT(std::abs(p.color(QPalette::ButtonText).lightness() - p.color(QPalette::Button).lightness()), 100) << i;
        EXPECT_GT(std::abs(p.color(QPalette::HighlightedText).lightness() - p.color(QPalette::Highlight).lightness()), 60) << i;
        // Starting j at i + 1 compares each pair once, so eleven palettes give 55 comparisons. Two
        // palettes fail only if all three of their Window, Button and Highlight colours are equal.
        for (size_t j = i + 1; j < palettes.size(); ++j)
            EXPECT_FALSE(p.color(QPalette::Window) == palettes[j].color(QPalette::Window) &&
                         p.color(QPalette::Button) == palettes[j].color(QPalette::Button) &&
                         p.color(QPalette::Highlight) == palettes[j].color(QPalette::Highlight))
                << i << " " << j;
    }
}

} // namespace
