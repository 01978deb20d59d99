// The ribbon widget and the main window's ribbon description.
#include "common/clicks.h"
#include "platform/ui/imagestrip.h"
#include "platform/ui/ribbon.h"

#include "common/qtprint.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QShortcut>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <QAction>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Kind = CRibbonElement::Kind;
// Width the fixture gives every bar; the screenshot test requires the grabbed image to be exactly
// this wide, and the narrow-ribbon test resizes back to it to check that the scroll arrows
// disappear again.
constexpr int kWidth = 1280;

// Forwards to LeftClick with the integer point widened to QPointF, so the tests can pass
// widget-local QPoint positions such as rect().center().
void Click(QWidget* w, QPoint pos) { LeftClick(w, QPointF(pos)); }

// Clicks an element where a user would: the middle of a button, the box of a check box.
void ClickElement(const CRibbonElement* e)
{
    // For a check box 20 pixels high this clicks at (8, 10), on the box; any other kind is clicked
    // at the centre of its widget.
    QWidget* w = e->Widget();
    if (e->GetKind() == Kind::CheckBox)
        Click(w, QPoint(8, w->height() / 2));
    else
        Click(w, w->rect().center());
}

// Press and release go through sendEvent, which delivers synchronously, so the widget has handled
// the key before this returns and no event loop has to run.
void PressKey(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Renders the icon at size × size and converts it to ARGB32 so that qAlpha reads a real alpha
// channel. It returns true at the first pixel with any opacity. An icon with no pixmap gives a
// null image and so false, and a fully transparent image also gives false.
bool HasVisiblePixels(const QIcon& icon, int size)
{
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// One row of the expected ribbon. image is the index into the category's image strip, or -1 where
// the element has none. For separators the text is empty and is not compared.
struct Expected {
    const char* category;
    const char* panel;
    Kind kind;
    int id;
    const char* text;
    int image;
    bool enabled;
};

// These short aliases keep each row of kRibbon on one line.
constexpr auto L = Kind::LargeButton;
constexpr auto S = Kind::SmallButton;
constexpr auto CHK = Kind::CheckBox;
constexpr auto CMB = Kind::ComboBox;
constexpr auto SEP = Kind::Separator;
constexpr auto LNK = Kind::Link;

// The whole ribbon, element by element, in order.
const Expected kRibbon[] = {
    {"General", "Connect", L, 32877, "网络链接", 0, true},
    {"General", "CutDown", L, 32876, "网络断开", 1, true},
    {"General", "Setting Wizard", L, 32887, "设置向导", 2, true},
    {"General", "Setting Wizard", SEP, 0, "", -1, true},
    {"General", "Setting Wizard", L, 32878, "通讯设置", 3, true},
    {"General", "Parameter", L, 32879, "参数编辑器", 4, true},
    {"General", "Scope", L, 32880, "波形监测器", 5, true},
    {"General", "Control Mode", L, 32881, "模式控制", 6, false},
    {"General", "CANOpen Mode", L, 32953, "CANOpen模式", 13, true},
    {"General", "D Monitor", L, 32882, "D参数监控", 7, true},
    {"General", "Windows Show", L, 32883, "窗口显示", 15, true},
    {"General", "FFT Analysis", L, 32948, "FFT 分析", 14, false},
    {"General", "Alarm History", L, 32884, "报警历史", 11, false},
    {"General", "Help Document", L, 32885, "帮助文档PDF", 8, false},
    {"General", "Contact Us", L, 32886, "联系方式", 9, true},
    {"General", "Contact Us", LNK, 0, "Website", -1, true},
    {"Parameter", "Open Record", L, 32950, "打开", 0, true},
    {"Parameter", "To Database", L, 32888, "保存到数据库", 1, true},
    {"Parameter", "Export", L, 32889, "导出", 2, true},
    {"Parameter", "Down/Up Load  & Stop", L, 32890, "写入参数", 3, true},
    {"Parameter", "Down/Up Load  & Stop", SEP, 0, "", -1, true},
    {"Parameter", "Down/Up Load  & Stop", L, 32891, "读取参数", 4, true},
    {"Parameter", "Down/Up Load  & Stop", SEP, 0, "", -1, true},
    {"Parameter", "Down/Up Load  & Stop", L, 32893, "暂停操作", 5, true},
    {"Parameter", "Down/Up Load  & Stop", CHK, 32912, "数值检查", -1, true},
    {"Parameter", "Down/Up Load  & Stop", CHK, 32910, "断电保存", -1, true},
    {"Parameter", "Down/Up Load  & Stop", CMB, 32913, "参数选择", -1, true},
    {"Parameter", "Select All/Not", L, 32894, "参数全选", 6, true},
    {"Parameter", "Select All/Not", SEP, 0, "", -1, true},
    {"Parameter", "Select All/Not", L, 32895, "参数不选", 7, true},
    {"Parameter", "Para Compare", L, 32896, "参数对比", 8, true},
    {"Scope", "Import & Export", L, 32897, "导入波形", 0, true},
    {"Scope", "Import & Export", SEP, 0, "", -1, true},
    {"Scope", "Import & Export", L, 32898, "导出波形", 1, true},
    {"Scope", "Run & Stop", L, 32899, "示波器运行", 2, true},
    {"Scope", "Run & Stop", SEP, 0, "", -1, true},
    {"Scope", "Run & Stop", L, 32900, "暂停示波器", 3, true},
    {"Scope", "Cursor", L, 32901, "X/Y 光标", 4, true},
    {"Scope", "Cursor", S, 32944, "数值光标", 0, false},
    {"Scope", "Mathmetic", L, 32902, "数据分析", 5, true},
    {"Scope", "Display", L, 32903, "显示数据", 6, true},
    {"Scope", "Zoom", L, 32904, "显示放大", 7, true},
    {"Scope", "Zoom", SEP, 0, "", -1, true},
    {"Scope", "Zoom", L, 32905, "显示复原", 8, true},
    {"Scope", "Range", L, 32906, "通道量程", 9, false},
    {"Mode Control", "Down/Up Load", L, 32907, "写入参数", 0, false},
    {"Mode Control", "Down/Up Load", SEP, 0, "", -1, true},
    {"Mode Control", "Down/Up Load", L, 32908, "读取参数", 1, false},
    {"Mode Control", "Down/Up Load", CHK, 32911, "转到示波器并运行", -1, false},
    {"Mode Control", "Down/Up Load", CMB, 32916, "模式", -1, false},
    {"Mode Control", "Commu Control InnerPosition", L, 32942, "内部位置 回零（通讯）", 5, false},
    {"Mode Control", "Commu Control InnerPosition", SEP, 0, "", -1, true},
    {"Mode Control", "Commu Control InnerPosition", L, 32943, "内部位置 路径执行（通讯）", 6, false},
    {"Mode Control", "Commu Control InnerPosition", CMB, 32915, "路径", -1, false},
    {"Mode Control", "Driver ServOn", L, 32909, "伺服使能    （Driver        Start）", 2, false},
    {"Mode Control", "Servo Off", L, 32927, "关闭使能 (Abrupt        Stop)", 3, false},
};

// The commands that have no handler and so are shown disabled.
const std::set<int> kWithoutHandler = {32881, 32948, 32884, 32885, 32944, 32906, 32907,
                                       32908, 32911, 32916, 32942, 32943, 32915, 32909, 32927};

// Each test gets a fresh bar loaded from the bundled ribbon.xml, shown at kWidth and at its
// preferred height. Its four signals are recorded into the vectors below, so a test can assert
// exactly what a click emitted.
class RibbonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed load aborts the test here and prints the bar's error text; without the load,
        // every later lookup would be null.
        ASSERT_TRUE(bar.LoadFromXml(QStringLiteral(":/res/ribbon.xml"))) << bar.ErrorString().toStdString();
        // A successful load must also leave no error text behind.
        EXPECT_TRUE(bar.ErrorString().isEmpty());
        bar.resize(kWidth, bar.sizeHint().height());
        // The bar must be shown; tests check isVisible on element widgets and send mouse events to
        // them.
        bar.show();
        // Every lambda uses the bar as its context object and appends to a recording member. A
        // test can therefore clear a vector and compare it with the exact list it expects.
        QObject::connect(&bar, &CRibbonBar::commandTriggered, &bar, [this](int id) { commands.push_back(id); });
        QObject::connect(&bar, &CRibbonBar::comboChanged, &bar, [this](int id, int index, const QString& text) {
            combos.push_back({id, index, text});
        });
        QObject::connect(&bar, &CRibbonBar::linkActivated, &bar, [this](const QString& url) { links << url; });
        QObject::connect(&bar, &CRibbonBar::activeCategoryChanged, &bar, [this](int i) { categories.push_back(i); });
    }

    // Shows the element's tab, so that the element has its place on screen.
    CRibbonElement* Show(int id)
    {
        // FindElement gives null for an unknown id; Show passes that null on, so callers ASSERT_NE
        // before they use the element.
        CRibbonElement* e = bar.FindElement(id);
        if (e) {
            // The element's tab is made active, and events are processed so that its page is laid
            // out and visible before it is clicked or measured.
            bar.SetActiveCategory(e->Category());
            QApplication::processEvents();
        }
        return e;
    }

    // One comboChanged emission, kept whole so that id, index and text can all be checked.
    struct ComboEvent {
        int id;
        int index;
        QString text;
    };

    // The bar under test; the recording vectors below depend on the connections made to it in
    // SetUp.
    CRibbonBar bar;
    std::vector<int> commands;
    std::vector<ComboEvent> combos;
    QStringList links;
    std::vector<int> categories;
};

// On load the first category is active, and the bar reports it by index and by name.
TEST_F(RibbonTest, CategoriesComeInOrder)
{
    EXPECT_EQ(bar.CategoryNames(), (QStringList{"General", "Parameter", "Scope", "Mode Control"}));
    EXPECT_EQ(bar.CategoryCount(), 4);
    EXPECT_EQ(bar.ActiveCategory(), 0);
    EXPECT_EQ(bar.ActiveCategoryName(), QStringLiteral("General"));
}

// Flattens categories, then panels, then elements, in display order into `actual`, with a parallel
// list of the category and panel names each element sits under. Each position is then compared
// with the same row of kRibbon.
TEST_F(RibbonTest, PanelsAndElementsAreThoseOfTheCommandTable)
{
    std::vector<const CRibbonElement*> actual;
    std::vector<std::pair<QString, QString>> panels;
    int panelCount = 0;
    for (int c = 0; c < bar.CategoryCount(); ++c) {
        const QStringList names = bar.PanelNames(c);
        panelCount += names.size();
        for (int p = 0; p < names.size(); ++p)
            for (const CRibbonElement* e : bar.PanelElements(c, p)) {
                actual.push_back(e);
                panels.emplace_back(bar.CategoryNames()[c], names[p]);
            }
    }
    // 13 panels in General, 6 in Parameter, 7 in Scope and 4 in Mode Control give 30.
    EXPECT_EQ(panelCount, 30);
    // This ASSERT guards the indexing of kRibbon below; the table has 56 rows.
    ASSERT_EQ(actual.size(), std::size(kRibbon));
    for (size_t i = 0; i < actual.size(); ++i) {
        const Expected& x = kRibbon[i];
        const CRibbonElement* e = actual[i];
        // Adds the row index and caption to any failure message, so a mismatch deep in the table
        // can be located.
        SCOPED_TRACE(std::string("element ") + std::to_string(i) + " " + x.text);
        EXPECT_EQ(panels[i].first, QString::fromUtf8(x.category));
        EXPECT_EQ(panels[i].second, QString::fromUtf8(x.panel));
        EXPECT_EQ(e->Panel(), QString::fromUtf8(x.panel));
        EXPECT_EQ(e->GetKind(), x.kind);
        EXPECT_EQ(e->Id(), x.id);
        // The text a separator reports is not compared; the table holds an empty string for it
        // only as a filler.
        if (x.kind != SEP) {
            EXPECT_EQ(e->Text(), QString::fromUtf8(x.text));
        }
        EXPECT_EQ(e->ImageIndex(), x.image);
        EXPECT_EQ(e->IsEnabled(), x.enabled);
        // The element's flag and its widget's enabled state must agree.
        EXPECT_EQ(e->Widget()->isEnabled(), x.enabled);
        // Separators and the link all carry id 0, so a lookup by id is checked only for real
        // commands.
        if (x.id != 0) {
            EXPECT_EQ(bar.FindElement(x.id), e);
        }
    }
}

// Collects the ids of the disabled elements and compares them with the set. Set equality fails on
// an id in either one that the other lacks. All separator rows are enabled, so id 0 never enters
// the set.
TEST_F(RibbonTest, ExactlyTheCommandsWithoutHandlerAreDisabled)
{
    std::set<int> disabled;
    for (const CRibbonElement* e : bar.Elements())
        if (!e->IsEnabled())
            disabled.insert(e->Id());
    EXPECT_EQ(disabled, kWithoutHandler);
}

// Separators are skipped because they have no caption. For every other element the tooltip must
// equal the text, and only element 32877 may have a key tip ("L"); all others must have an empty
// one.
TEST_F(RibbonTest, TooltipsAreTheCaptionsAndOnlyConnectHasAKeyTip)
{
    for (const CRibbonElement* e : bar.Elements()) {
        if (e->GetKind() == SEP)
            continue;
        SCOPED_TRACE(e->Text().toStdString());
        EXPECT_EQ(e->ToolTip(), e->Text());
        EXPECT_EQ(e->KeyTip(), e->Id() == 32877 ? QStringLiteral("L") : QString());
    }
}

// Large buttons are checked at 32 pixels and small ones at 16. Check boxes, combos, separators and
// links are skipped because they carry no image.
TEST_F(RibbonTest, LargeButtonsShowTheirImage)
{
    for (const CRibbonElement* e : bar.Elements()) {
        if (e->GetKind() != L && e->GetKind() != S)
            continue;
        SCOPED_TRACE(e->Text().toStdString());
        EXPECT_TRUE(HasVisiblePixels(e->Image(), e->GetKind() == L ? 32 : 16));
    }
}

// The application button must be visible with a drawn icon. Its menu must start with the "Recent
// Documents" label and be at least 300 pixels wide.
TEST_F(RibbonTest, ApplicationButtonHoldsTheRecentDocumentsAndIssuesNoCommand)
{
    CRibbonApplicationButton* app = bar.ApplicationButton();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->Id(), 32876);
    EXPECT_TRUE(app->isVisible());
    EXPECT_TRUE(HasVisiblePixels(app->icon(), 32));
    EXPECT_EQ(app->RecentDocumentsLabel(), QStringLiteral("Recent Documents"));
    ASSERT_FALSE(app->Menu()->actions().isEmpty());
    EXPECT_EQ(app->Menu()->actions().first()->text(), QStringLiteral("Recent Documents"));
    EXPECT_GE(app->Menu()->minimumWidth(), 300);

    // The click returns while the menu is up. The menu is hidden by hand before the test checks
    // that opening it emitted no command.
    Click(app, app->rect().center());
    EXPECT_TRUE(app->Menu()->isVisible());
    app->Menu()->hide();
    EXPECT_TRUE(commands.empty());
}

// Entries follow the label and a separator. Each is shown as "&N name", with the 1-based number
// and the file name only, and its tooltip holds the full path. RecentDocumentAction and
// recentDocumentChosen use a 0-based index.
TEST_F(RibbonTest, RecentDocumentsAreListedUnderTheirLabelAndStayOverAReload)
{
    CRibbonApplicationButton* app = bar.ApplicationButton();
    std::vector<std::pair<int, QString>> chosen;
    QObject::connect(app, &CRibbonApplicationButton::recentDocumentChosen, &bar,
                     [&](int index, const QString& path) { chosen.emplace_back(index, path); });
    // The first path has a non-ASCII file name, and the second has an ampersand in a directory
    // name, which must survive unchanged into the tooltip.
    app->SetRecentDocuments({"/data/新参数.dat", "/data/R&D/b.txt"});
    auto texts = [app] {
        QStringList out;
        for (QAction* a : app->Menu()->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    EXPECT_EQ(texts(), (QStringList{"Recent Documents", "-", "&1 新参数.dat", "&2 b.txt"}));
    // Index 1 is the second entry, and index 2 is past the end of a two-entry list, so it gives
    // null.
    EXPECT_EQ(app->RecentDocumentAction(1)->toolTip(), "/data/R&D/b.txt");
    EXPECT_EQ(app->RecentDocumentAction(2), nullptr);
    // Triggering the entry reports its 0-based index and full path through recentDocumentChosen,
    // never through commandTriggered.
    app->RecentDocumentAction(1)->trigger();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], (std::pair<int, QString>{1, "/data/R&D/b.txt"}));
    EXPECT_TRUE(commands.empty());

    // A new list replaces the entries; a reload of the ribbon keeps them.
    app->SetRecentDocuments({"/x/one"});
    EXPECT_EQ(texts(), (QStringList{"Recent Documents", "-", "&1 one"}));
    // Reloading the same description keeps the list that was set before the reload.
    ASSERT_TRUE(bar.LoadFromXml(QStringLiteral(":/res/ribbon.xml")));
    EXPECT_EQ(texts(), (QStringList{"Recent Documents", "-", "&1 one"}));
    // An empty list leaves just the label and the separator.
    app->SetRecentDocuments({});
    EXPECT_EQ(texts(), (QStringList{"Recent Documents", "-"}));

    // A ribbon without the list shows no entries.
    ASSERT_TRUE(bar.LoadFromXmlData("<ribbon><applicationButton id=\"5\" image=\"images/application_button.svg\"/>"
                                    "<category name=\"One\"/></ribbon>",
                                    QStringLiteral(":/res")))
        << bar.ErrorString().toStdString();
    // With no label declared, setting a list adds nothing, and no entry can be looked up.
    app->SetRecentDocuments({"/x/one"});
    EXPECT_TRUE(app->Menu()->actions().isEmpty());
    EXPECT_EQ(app->RecentDocumentAction(0), nullptr);
}

// Runs through every enabled button and check box in the table. Each element's tab is shown first,
// and `commands` is cleared before each click, so exactly one emission of that element's id is
// expected.
TEST_F(RibbonTest, ClickingAnEnabledButtonOrCheckBoxEmitsItsId)
{
    int clicked = 0;
    for (const Expected& x : kRibbon) {
        if (!x.enabled || (x.kind != L && x.kind != S && x.kind != CHK))
            continue;
        SCOPED_TRACE(x.text);
        const CRibbonElement* e = Show(x.id);
        ASSERT_NE(e, nullptr);
        // The element must be on screen after Show; a click on a hidden widget would prove
        // nothing.
        ASSERT_TRUE(e->Widget()->isVisible());
        commands.clear();
        ClickElement(e);
        EXPECT_EQ(commands, std::vector<int>{x.id});
        ++clicked;
    }
    // 10 enabled large buttons in General, 9 large buttons and 2 check boxes in Parameter, and 9
    // large buttons in Scope make 30; Mode Control has none enabled.
    EXPECT_EQ(clicked, 30);
}

// Each disabled element is clicked on its own tab and activated from code. Neither may emit
// anything or change its check state.
TEST_F(RibbonTest, DisabledElementsEmitNothing)
{
    for (int id : kWithoutHandler) {
        const CRibbonElement* e = Show(id);
        ASSERT_NE(e, nullptr);
        SCOPED_TRACE(e->Text().toStdString());
        ASSERT_TRUE(e->Widget()->isVisible());
        // The check state is read before the click so that any toggle can be detected.
        const bool checked = e->IsChecked();
        ClickElement(e);
        // A disabled combo is also given a Down key. It must still have no selection at all (index
        // -1), so it cannot have moved from an entry.
        if (e->GetKind() == CMB) {
            PressKey(e->Widget(), Qt::Key_Down);
            EXPECT_EQ(bar.ComboBox(id)->currentIndex(), -1);
        }
        // Activate refuses a disabled id and returns false.
        EXPECT_FALSE(bar.Activate(id));
        EXPECT_EQ(e->IsChecked(), checked);
    }
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(combos.empty());
}

// SetEnabled and IsEnabled act on the live element: the click is dropped while the element is
// disabled and emitted once it is enabled again. Both calls report false for an unknown id.
TEST_F(RibbonTest, EnabledStateCanBeChangedAtRunTime)
{
    const CRibbonElement* e = Show(32890);
    ASSERT_TRUE(bar.SetEnabled(32890, false));
    EXPECT_FALSE(bar.IsEnabled(32890));
    ClickElement(e);
    EXPECT_TRUE(commands.empty());

    ASSERT_TRUE(bar.SetEnabled(32890, true));
    ClickElement(e);
    EXPECT_EQ(commands, std::vector<int>{32890});

    EXPECT_FALSE(bar.SetEnabled(12345, false));
    EXPECT_FALSE(bar.IsEnabled(12345));
}

// Each click flips the check box and emits its id, so two clicks leave it unchecked with two
// commands recorded.
TEST_F(RibbonTest, CheckBoxTogglesOnEveryClick)
{
    const CRibbonElement* e = Show(32912);
    ASSERT_EQ(e->GetKind(), CHK);
    EXPECT_FALSE(bar.IsChecked(32912));
    ClickElement(e);
    EXPECT_TRUE(bar.IsChecked(32912));
    ClickElement(e);
    EXPECT_FALSE(bar.IsChecked(32912));
    EXPECT_EQ(commands, (std::vector<int>{32912, 32912}));

    // The owner shows its own state without a command.
    EXPECT_TRUE(bar.SetChecked(32910, true));
    EXPECT_TRUE(bar.IsChecked(32910));
    // The cast holds because 32910 is a check box in the table.
    EXPECT_TRUE(static_cast<QCheckBox*>(bar.FindElement(32910)->Widget())->isChecked());
    EXPECT_EQ(commands.size(), 2u);
}

// A button's check is owned by the caller. A click emits the command but never changes the check,
// whether the button was checked or not; only SetChecked changes it.
TEST_F(RibbonTest, ButtonShowsTheCheckItsOwnerSets)
{
    const CRibbonElement* e = Show(32901);
    EXPECT_FALSE(bar.IsChecked(32901));
    ClickElement(e);
    EXPECT_EQ(commands, std::vector<int>{32901});
    EXPECT_FALSE(bar.IsChecked(32901)) << "a click alone must not check a button";
    EXPECT_TRUE(bar.SetChecked(32901, true));
    EXPECT_TRUE(bar.IsChecked(32901));
    ClickElement(e);
    EXPECT_TRUE(bar.IsChecked(32901));
    EXPECT_TRUE(bar.SetChecked(32901, false));
    EXPECT_FALSE(bar.IsChecked(32901));

    // SetChecked returns false for a combo box and for an unknown id.
    EXPECT_FALSE(bar.SetChecked(32913, true)) << "a combo box has no check";
    EXPECT_FALSE(bar.SetChecked(4711, true));
}

// The entries come from the description. With no selection given, the first entry is current, and
// the declared width is a lower bound for the widget.
TEST_F(RibbonTest, ComboBoxesHoldTheirEntries)
{
    QComboBox* group = bar.ComboBox(32913);
    ASSERT_NE(group, nullptr);
    QStringList entries;
    for (int i = 0; i < group->count(); ++i)
        entries << group->itemText(i);
    EXPECT_EQ(entries, (QStringList{"F参数(1#轴)", "F参数(2#轴)", "P参数"}));
    EXPECT_EQ(group->currentText(), QStringLiteral("F参数(1#轴)"));
    EXPECT_EQ(bar.FindElement(32913)->Width(), 80);
    EXPECT_GE(group->width(), 80);

    QComboBox* mode = bar.ComboBox(32916);
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->count(), 3);
    EXPECT_EQ(mode->itemText(0), QStringLiteral("位置"));
    EXPECT_EQ(mode->itemText(1), QStringLiteral("内部位置"));
    EXPECT_EQ(mode->itemText(2), QStringLiteral("JOG"));
    EXPECT_EQ(bar.FindElement(32916)->Width(), 75);

    QComboBox* path = bar.ComboBox(32915);
    ASSERT_NE(path, nullptr);
    // The path combo holds the 32 entries "1" to "32".
    ASSERT_EQ(path->count(), 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(path->itemText(i), QString::number(i + 1));
    EXPECT_EQ(bar.FindElement(32915)->Width(), 60);

    // ComboBox gives null for any id that is not a combo, whether the id belongs to another kind
    // or to nothing.
    EXPECT_EQ(bar.ComboBox(32890), nullptr) << "a button is no combo box";
    EXPECT_EQ(bar.ComboBox(1), nullptr);
}

// Down on the closed combo moves from entry 0 to entry 1. It must emit one comboChanged carrying
// the id, the new index 1 and that entry's text.
TEST_F(RibbonTest, PickingAComboEntryEmitsIdIndexAndText)
{
    Show(32913);
    QComboBox* group = bar.ComboBox(32913);
    PressKey(group, Qt::Key_Down);
    ASSERT_EQ(combos.size(), 1u);
    EXPECT_EQ(combos[0].id, 32913);
    EXPECT_EQ(combos[0].index, 1);
    EXPECT_EQ(combos[0].text, QStringLiteral("F参数(2#轴)"));

    // Selecting from code, as the frame does at start, is no user choice.
    group->setCurrentIndex(0);
    EXPECT_EQ(combos.size(), 1u);
    EXPECT_TRUE(commands.empty());
}

// Reads each widget's top-left corner in bar coordinates. The three large buttons run left to
// right. The two check boxes share one column to their right, stacked, and the combo sits below
// them.
TEST_F(RibbonTest, SmallElementsStackInAColumnBesideTheLargeButtons)
{
    Show(32913);
    const auto x = [this](int id) { return bar.FindElement(id)->Widget()->mapTo(&bar, QPoint(0, 0)).x(); };
    const auto y = [this](int id) { return bar.FindElement(id)->Widget()->mapTo(&bar, QPoint(0, 0)).y(); };
    EXPECT_LT(x(32890), x(32891));
    EXPECT_LT(x(32891), x(32893));
    EXPECT_LT(x(32893), x(32912));
    EXPECT_EQ(x(32912), x(32910));
    EXPECT_LT(y(32912), y(32910));
    EXPECT_LT(y(32910), y(32913));
    // The list sits right of its label, in the same column.
    EXPECT_GE(x(32913), x(32912));
}

// The table has one link, so the last link found is that one. Clicking it must report its Url
// through linkActivated and emit no command.
TEST_F(RibbonTest, LinkReportsItsAddress)
{
    CRibbonElement* website = nullptr;
    for (CRibbonElement* e : bar.Elements())
        if (e->GetKind() == LNK)
            website = e;
    ASSERT_NE(website, nullptr);
    EXPECT_EQ(website->Text(), QStringLiteral("Website"));
    ClickElement(website);
    EXPECT_EQ(links, QStringList{website->Url()});
    EXPECT_TRUE(commands.empty());
}

// Activation by index or by exact name switches the visible page. An out-of-range index, a name
// differing only in case, or an empty name returns false and leaves the active category alone.
// activeCategoryChanged fires once for each successful switch, giving 2, 3, 1.
TEST_F(RibbonTest, CategoriesAreActivatedByIndexAndByName)
{
    EXPECT_TRUE(bar.SetActiveCategory(QStringLiteral("Scope")));
    EXPECT_EQ(bar.ActiveCategory(), 2);
    EXPECT_EQ(bar.ActiveCategoryName(), QStringLiteral("Scope"));
    EXPECT_TRUE(bar.FindElement(32899)->Widget()->isVisible());
    EXPECT_FALSE(bar.FindElement(32877)->Widget()->isVisible());

    EXPECT_TRUE(bar.SetActiveCategory(3));
    EXPECT_EQ(bar.ActiveCategoryName(), QStringLiteral("Mode Control"));

    for (int bad : {-1, 4, 100}) {
        EXPECT_FALSE(bar.SetActiveCategory(bad)) << bad;
        EXPECT_EQ(bar.ActiveCategory(), 3);
    }
    EXPECT_FALSE(bar.SetActiveCategory(QStringLiteral("scope"))) << "names match exactly";
    EXPECT_FALSE(bar.SetActiveCategory(QString()));
    EXPECT_EQ(bar.ActiveCategory(), 3);

    EXPECT_TRUE(bar.SetActiveCategory(QStringLiteral("Parameter")));
    EXPECT_EQ(bar.ActiveCategory(), 1);
    EXPECT_EQ(bar.CategoryIndex(QStringLiteral("General")), 0);
    EXPECT_EQ(bar.CategoryIndex(QStringLiteral("Nothing")), -1);
    EXPECT_EQ(categories, (std::vector<int>{2, 3, 1}));
}

// Clicking the centre of tab 2 makes Scope active and emits exactly one change.
TEST_F(RibbonTest, ClickingATabActivatesItsCategory)
{
    auto* tabs = bar.findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("Mode Control"));
    Click(tabs, tabs->tabRect(2).center());
    EXPECT_EQ(bar.ActiveCategory(), 2);
    EXPECT_EQ(categories, std::vector<int>{2});
}

// The key tip "L" becomes an Alt+L shortcut, and an element without a key tip gets none.
TEST_F(RibbonTest, KeyTipRunsItsElement)
{
    QShortcut* shortcut = bar.KeyTipShortcut(32877);
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->key(), QKeySequence(QStringLiteral("Alt+L")));
    EXPECT_EQ(bar.KeyTipShortcut(32876), nullptr);

    // Emitting activated directly runs the ribbon's handler without needing window focus for a
    // real key press.
    emit shortcut->activated();
    EXPECT_EQ(commands, std::vector<int>{32877});

    // Disabling the element disables its shortcut. Because the emit bypasses QShortcut's own
    // enabled check, the unchanged vector shows that the ribbon itself also ignores a disabled
    // element.
    bar.SetEnabled(32877, false);
    EXPECT_FALSE(shortcut->isEnabled());
    emit shortcut->activated();
    EXPECT_EQ(commands, std::vector<int>{32877});
}

// For each category the grabbed bar must be between 100 and 200 pixels high, with the first
// element lying below the tab bar. If the environment variable is set, each category is saved
// there as ribbon-<index>.png.
TEST_F(RibbonTest, RendersAsARibbon)
{
    const QByteArray dir = qgetenv("CORVANE_SCREENSHOT_DIR");
    for (int c = 0; c < bar.CategoryCount(); ++c) {
        bar.SetActiveCategory(c);
        QApplication::processEvents();
        const QImage shot = bar.grab().toImage();
        ASSERT_EQ(shot.width(), kWidth);
        // Tabs above, a row of panels below.
        EXPECT_GT(shot.height(), 100);
        EXPECT_LT(shot.height(), 200);
        const CRibbonElement* first = bar.PanelElements(c, 0).front();
        EXPECT_GT(first->Widget()->mapTo(&bar, QPoint(0, 0)).y(), bar.findChild<QTabBar*>()->geometry().bottom());
        if (!dir.isEmpty())
            shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("ribbon-%1.png").arg(c)));
    }
}

// At 500 pixels the General page cannot fit, so its panels must scroll rather than shrink.
TEST_F(RibbonTest, NarrowRibbonScrollsItsPanelsWithoutSqueezingThem)
{
    bar.resize(500, bar.height());
    QApplication::processEvents();
    QWidget* page = bar.findChild<QStackedWidget*>()->currentWidget();
    // Finds a visible scroll button with the given arrow among the page's direct children, or null
    // when that direction has no more to show.
    const auto arrow = [page](Qt::ArrowType type) -> QToolButton* {
        for (QToolButton* b : page->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
            if (b->arrowType() == type && b->isVisible())
                return b;
        return nullptr;
    };
    QWidget* last = bar.FindElement(32886)->Widget();
    // The last General element counts as shown only when its whole rectangle lies inside the bar.
    const auto shown = [this, last] { return bar.rect().contains(QRect(last->mapTo(&bar, QPoint(0, 0)), last->size())); };
    EXPECT_FALSE(shown());
    EXPECT_EQ(arrow(Qt::LeftArrow), nullptr);
    // Clicks right until the arrow goes away; the cap of 100 clicks stops the loop if it never
    // does. (5, 20) is a point inside the arrow button.
    for (int i = 0; i < 100 && arrow(Qt::RightArrow); ++i)
        Click(arrow(Qt::RightArrow), QPoint(5, 20));
    EXPECT_EQ(arrow(Qt::RightArrow), nullptr);
    EXPECT_NE(arrow(Qt::LeftArrow), nullptr);
    EXPECT_TRUE(shown());
    // Every large button in General must still be at least as wide as its size hint after
    // scrolling.
    for (const CRibbonElement* e : bar.Elements()) {
        if (e->GetKind() == L && e->Category() == 0) {
            EXPECT_GE(e->Widget()->width(), e->Widget()->sizeHint().width()) << e->Text().toStdString();
        }
    }

    // Back at full width everything fits, so both arrows must be hidden again.
    bar.resize(kWidth, bar.height());
    QApplication::processEvents();
    EXPECT_EQ(arrow(Qt::LeftArrow), nullptr);
    EXPECT_EQ(arrow(Qt::RightArrow), nullptr);
}

// A description that loads, to which the faulty ones below are compared.
QByteArray GoodXml(const QByteArray& panelBody = "<button id=\"100\" text=\"A\" image=\"0\"/>",
                   const QByteArray& categoryAttributes = "largeImages=\"images/ribbon_general.svg\"")
{
    // Builds a one-category, one-panel ribbon; by default it holds one large button, id 100, using
    // image 0 of the General strip. Each bad case replaces only the panel body or the category
    // attributes, so each case carries a single fault.
    return "<ribbon><category name=\"One\" " + categoryAttributes + "><panel name=\"P\">" + panelBody
           + "</panel></category></ribbon>";
}

// A second load replaces the first ribbon completely: its elements, its key-tip shortcuts and its
// stacked pages are all gone, and one page is left. The six elements cover every kind. "&amp;"
// arrives as "&", and selected="1" makes "b" current.
TEST(RibbonXml, MinimalDescriptionReplacesTheRibbonAndBuildsEveryKind)
{
    CRibbonBar bar;
    ASSERT_TRUE(bar.LoadFromXml(QStringLiteral(":/res/ribbon.xml")));
    const QByteArray xml = GoodXml("<button id=\"1\" text=\"Big\" image=\"1\"/><separator/>"
                                   "<button id=\"2\" text=\"Little\" size=\"small\" checked=\"true\"/>"
                                   "<check id=\"3\" text=\"Tick &amp; go\" checked=\"true\"/>"
                                   "<combo id=\"4\" text=\"Pick\" selected=\"1\"><item>a</item><item>b</item></combo>"
                                   "<link text=\"Home\" url=\"https://example.invalid/\"/>");
    ASSERT_TRUE(bar.LoadFromXmlData(xml, QStringLiteral(":/res"))) << bar.ErrorString().toStdString();
    EXPECT_EQ(bar.CategoryNames(), QStringList{"One"});
    EXPECT_EQ(bar.PanelElements(0, 0).size(), 6u);
    EXPECT_EQ(bar.FindElement(1)->GetKind(), Kind::LargeButton);
    EXPECT_EQ(bar.FindElement(2)->GetKind(), Kind::SmallButton);
    EXPECT_TRUE(bar.IsChecked(2));
    EXPECT_EQ(bar.FindElement(3)->Text(), QStringLiteral("Tick & go"));
    EXPECT_TRUE(bar.IsChecked(3));
    EXPECT_EQ(bar.ComboBox(4)->currentText(), QStringLiteral("b"));
    EXPECT_EQ(bar.PanelElements(0, 0).back()->Url(), QStringLiteral("https://example.invalid/"));
    EXPECT_FALSE(bar.ApplicationButton()->isVisibleTo(&bar)) << "no application button was described";
    // The separator and the link carry id 0, yet id 0 finds nothing.
    EXPECT_EQ(bar.FindElement(0), nullptr);
    // Nothing of the ribbon loaded before is left.
    EXPECT_EQ(bar.FindElement(32877), nullptr);
    EXPECT_EQ(bar.KeyTipShortcut(32877), nullptr);
    EXPECT_EQ(bar.findChildren<QShortcut*>().size(), 0);
    EXPECT_EQ(bar.findChild<QStackedWidget*>()->count(), 1);
}

// One description the loader must refuse, named for the test output.
struct BadCase {
    const char* name;
    QByteArray xml;
    const char* mentions; // a word the error text must contain
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class RibbonBadXml : public ::testing::TestWithParam<BadCase> {};

// A bad description must fail with error text that names the fault. The ribbon loaded before it
// stays in place: the same four categories, the very same element object, and no trace of element
// 100.
TEST_P(RibbonBadXml, IsRefusedAndTheRibbonKeepsWhatItHad)
{
    const BadCase& bad = GetParam();
    CRibbonBar bar;
    ASSERT_TRUE(bar.LoadFromXml(QStringLiteral(":/res/ribbon.xml"))) << bar.ErrorString().toStdString();
    const CRibbonElement* connect = bar.FindElement(32877);

    EXPECT_FALSE(bar.LoadFromXmlData(bad.xml, QStringLiteral(":/res")));
    const QString error = bar.ErrorString();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(error.contains(QLatin1String(bad.mentions))) << error.toStdString();

    EXPECT_EQ(bar.CategoryCount(), 4);
    EXPECT_EQ(bar.FindElement(32877), connect);
    EXPECT_EQ(bar.FindElement(100), nullptr);
}

// Each case is named after BadCase::name, and parse errors are expected to mention "line".
// Whitespace alone counts as empty. NotXml passes an explicit length of 12 so that the leading NUL
// byte is kept; the const char* constructor would stop at it. The other cases expect the text to
// name the offending tag, attribute, value or file.
INSTANTIATE_TEST_SUITE_P(
    Faults, RibbonBadXml,
    ::testing::Values(
        BadCase{"Empty", "", "empty"},
        BadCase{"Blank", " \n\t ", "empty"},
        BadCase{"NotXml", QByteArray("\x00\xff\xfe garbage", 12), "line"},
        BadCase{"Unterminated", "<ribbon><category name=\"One\"><panel name=\"P\">", "line"},
        BadCase{"CrossedTags", "<ribbon><category name=\"One\"></panel></ribbon>", "line"},
        BadCase{"TrailingElement", GoodXml() + "<ribbon/>", "line"},
        BadCase{"WrongRoot", "<menu/>", "menu"},
        BadCase{"NoCategory", "<ribbon/>", "category"},
        BadCase{"UnknownElementKind", GoodXml("<slider id=\"100\" text=\"A\"/>"), "slider"},
        BadCase{"UnknownTopElement", "<ribbon><toolbar/></ribbon>", "toolbar"},
        BadCase{"UnknownAttribute", GoodXml("<button id=\"100\" text=\"A\" enable=\"false\"/>"), "enable"},
        BadCase{"MissingId", GoodXml("<button text=\"A\"/>"), "id"},
        BadCase{"IdNotANumber", GoodXml("<button id=\"x1\" text=\"A\"/>"), "x1"},
        BadCase{"IdZero", GoodXml("<check id=\"0\" text=\"A\"/>"), "id"},
        BadCase{"IdTooLarge", GoodXml("<button id=\"70000\" text=\"A\"/>"), "70000"},
        BadCase{"DuplicateId", GoodXml("<button id=\"100\" text=\"A\"/><check id=\"100\" text=\"B\"/>"), "100"},
        BadCase{"MissingText", GoodXml("<button id=\"100\"/>"), "text"},
        BadCase{"BadBoolean", GoodXml("<button id=\"100\" text=\"A\" enabled=\"no\"/>"), "no"},
        BadCase{"BadSize", GoodXml("<button id=\"100\" text=\"A\" size=\"huge\"/>"), "huge"},
        BadCase{"ImageOutOfStrip", GoodXml("<button id=\"100\" text=\"A\" image=\"99\"/>"), "99"},
        BadCase{"ImageWithoutStrip", GoodXml("<button id=\"100\" text=\"A\" size=\"small\" image=\"0\"/>"), "small"},
        BadCase{"MissingStrip", GoodXml("<button id=\"100\" text=\"A\"/>", "largeImages=\"images/none.svg\""),
                "none.svg"},
        BadCase{"StripNotAnImage", GoodXml("<button id=\"100\" text=\"A\"/>", "largeImages=\"ribbon.xml\""),
                "ribbon.xml"},
        BadCase{"ComboSelectionOutOfRange",
                GoodXml("<combo id=\"100\" text=\"A\" selected=\"2\"><item>a</item><item>b</item></combo>"), "2"},
        BadCase{"ComboWithForeignChild", GoodXml("<combo id=\"100\" text=\"A\"><button id=\"101\" text=\"B\"/></combo>"),
                "button"},
        BadCase{"ChildInsideButton", GoodXml("<button id=\"100\" text=\"A\"><separator/></button>"), "separator"},
        BadCase{"BadKeyTip", GoodXml("<button id=\"100\" text=\"A\" keytip=\"Ctrl\"/>"), "Ctrl"},
        BadCase{"DuplicateCategory",
                "<ribbon><category name=\"One\"/><category name=\"One\"/></ribbon>", "One"},
        BadCase{"TwoApplicationButtons",
                "<ribbon><applicationButton id=\"1\" image=\"images/application_button.svg\"/>"
                "<applicationButton id=\"2\" image=\"images/application_button.svg\"/>"
                "<category name=\"One\"/></ribbon>",
                "applicationButton"},
        BadCase{"MissingApplicationImage",
                "<ribbon><applicationButton id=\"1\" image=\"images/none.svg\"/><category name=\"One\"/></ribbon>",
                "none.svg"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// An unreadable path is named in the error, and a bar that never loaded stays empty: no
// categories, active index -1, and no category can be activated.
TEST(RibbonXml, MissingFileIsRefused)
{
    CRibbonBar bar;
    EXPECT_FALSE(bar.LoadFromXml(QStringLiteral("/nonexistent/ribbon.xml")));
    EXPECT_TRUE(bar.ErrorString().contains(QLatin1String("/nonexistent/ribbon.xml"))) << bar.ErrorString().toStdString();
    EXPECT_EQ(bar.CategoryCount(), 0);
    EXPECT_EQ(bar.ActiveCategory(), -1);
    EXPECT_FALSE(bar.SetActiveCategory(0));
}

// Writes a valid description followed by 5 × 1024 × 1024 = 5,242,880 spaces. The load must fail
// with "too large" and leave the bar empty.
TEST(RibbonXml, OversizedFileIsRefusedUnread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile big(dir.filePath(QStringLiteral("big.xml")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(GoodXml());
    big.write(QByteArray(5 * 1024 * 1024, ' '));
    big.close();
    CRibbonBar bar;
    EXPECT_FALSE(bar.LoadFromXml(big.fileName()));
    EXPECT_TRUE(bar.ErrorString().contains(QLatin1String("too large"))) << bar.ErrorString().toStdString();
    EXPECT_EQ(bar.CategoryCount(), 0);
}

// The strip is copied into an images folder beside r.xml, and the relative largeImages path must
// be resolved against the XML file's own directory. Image 9 is used, so the strip must hold at
// least ten images.
TEST(RibbonXml, ImagesAreFoundBesideTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("images")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/res/images/ribbon_scope.svg"), dir.filePath(QStringLiteral("images/strip.svg"))));
    QFile xml(dir.filePath(QStringLiteral("r.xml")));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write(GoodXml("<button id=\"100\" text=\"A\" image=\"9\"/>", "largeImages=\"images/strip.svg\""));
    xml.close();

    CRibbonBar bar;
    ASSERT_TRUE(bar.LoadFromXml(xml.fileName())) << bar.ErrorString().toStdString();
    EXPECT_TRUE(HasVisiblePixels(bar.FindElement(100)->Image(), 32));

    // A fault names the file it is in.
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly | QIODevice::Truncate));
    xml.write("<ribbon><category name=\"One\">");
    xml.close();
    EXPECT_FALSE(bar.LoadFromXml(xml.fileName()));
    EXPECT_TRUE(bar.ErrorString().contains(xml.fileName())) << bar.ErrorString().toStdString();
    EXPECT_NE(bar.FindElement(100), nullptr);
}

// Walks every bundled resource recursively. Each SVG must parse, convert to a pixmap and draw
// visible pixels at 32. The count check stops the test from passing when no SVG is found.
TEST(RibbonImages, EveryBundledImageLoads)
{
    int count = 0;
    QDirIterator it(QStringLiteral(":/res"), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QLatin1String(".svg")))
            continue;
        SCOPED_TRACE(path.toStdString());
        ++count;
        QSvgRenderer renderer(path);
        EXPECT_TRUE(renderer.isValid());
        EXPECT_FALSE(QPixmap(path).isNull());
        EXPECT_TRUE(HasVisiblePixels(QIcon(path), 32));
    }
    EXPECT_GT(count, 0);

    // The images the main window takes by name.
    for (const char* name : {"program.svg", "application_button.svg", "status_link_up.svg", "status_link_down.svg",
                             "status_servo_on.svg", "status_servo_off.svg", "pane_navigation.svg", "pane_output.svg",
                             "pane_scope_settings.svg", "pane_debug.svg"}) {
        const QString path = QStringLiteral(":/res/images/") + QLatin1String(name);
        EXPECT_TRUE(QFile::exists(path)) << name;
        EXPECT_TRUE(HasVisiblePixels(QIcon(path), 16)) << name;
    }
}

// At 16 pixels the two images of each status pair must differ, so the states can be told apart.
TEST(RibbonImages, StatusIconsOfEachPairDiffer)
{
    const auto image = [](const char* name) {
        return QIcon(QStringLiteral(":/res/images/") + QLatin1String(name)).pixmap(16, 16).toImage();
    };
    EXPECT_NE(image("status_link_up.svg"), image("status_link_down.svg"));
    EXPECT_NE(image("status_servo_on.svg"), image("status_servo_off.svg"));
}

// The strips compiled into the program are rendered once and reused; a strip on disk is read again
// each time, so that a changed file shows.
TEST(ImageStrip, AResourceStripIsTheSameEachTimeAtTheSizeAskedForAndAFileIsReadAnew)
{
    // The same resource strip loaded twice at 32 must give identical images at 32 and 64 pixels.
    // Loaded at 16, each icon offers exactly 16 and 32 pixel sizes.
    const QString strip = QStringLiteral(":/res/images/ribbon_general.svg");
    QString error;
    std::vector<QIcon> first, again, small;
    ASSERT_TRUE(ui::LoadImageStrip(strip, 32, first, error)) << error.toStdString();
    ASSERT_TRUE(ui::LoadImageStrip(strip, 32, again, error));
    ASSERT_TRUE(ui::LoadImageStrip(strip, 16, small, error));
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(again.size(), first.size());
    ASSERT_EQ(small.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(again[i].pixmap(32).toImage(), first[i].pixmap(32).toImage()) << i;
        EXPECT_EQ(again[i].pixmap(64).toImage(), first[i].pixmap(64).toImage()) << i;
        EXPECT_EQ(small[i].availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)})) << i;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("strip.svg"));
    // ASSERT is allowed here because the lambda returns void; a failure leaves only the lambda,
    // not the test.
    const auto writeStrip = [&path](const char* colour) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 10'>"
                           "<rect width='20' height='10' fill='") + colour + "'/></svg>");
    };
    // The strip's viewBox is 20 wide and 10 high, which yields two icons. The file is rewritten
    // between the two loads, so a reread shows the new colour at pixel (8, 8) of icon 1.
    writeStrip("#ff0000");
    std::vector<QIcon> red, blue;
    ASSERT_TRUE(ui::LoadImageStrip(path, 16, red, error)) << error.toStdString();
    writeStrip("#0000ff");
    ASSERT_TRUE(ui::LoadImageStrip(path, 16, blue, error));
    ASSERT_EQ(red.size(), 2u);
    ASSERT_EQ(blue.size(), 2u);
    EXPECT_EQ(red[1].pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(blue[1].pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::blue));

    // A missing strip returns false and empties the output vector, which held two icons before the
    // call.
    EXPECT_FALSE(ui::LoadImageStrip(QStringLiteral(":/res/images/none.svg"), 16, red, error));
    EXPECT_TRUE(red.empty());
}

} // namespace
