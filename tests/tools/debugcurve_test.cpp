// The debug-curve view in the real frame, reached by the view switch with id 610, a drive on the
// line: its controls and initial values, sliders and edits keeping each other in step, the range
// checks on Return, "配置", a layout that fits, and not one byte sent to the drive.
#include "common/pump.h"
#include "app/mainfrm.h"
#include "common/linkfixture.h"
#include "common/processguard.h"
#include "core/programstate.h"
#include "common/framefixture.h"
#include "link/serialport.h"
#include "tools/debugcurveview.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTableWidget>
#include <QValidator>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace {

// A real main frame with a drive on a pty link. The view is reached by switching home and then to
// the debug-curve id, so every test starts from that switch.
class DebugCurveInFrame : public MainFrameTest, public DriveOnPty {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        // Link state is reset on both sides of each test, so no claim or flag carries over between
        // tests.
        ResetLinkState();
        ASSERT_TRUE(OpenDriveLink(kPort));
        ASSERT_TRUE(MakeFrame());
        ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
        ASSERT_TRUE(frame->SwitchView(IDV_DEBUG_CURVE));
        view = frame->GetWorkView<CDebugCurveView>();
        ASSERT_NE(view, nullptr);
        // Lets the events queued by the switch run before the controls are read.
        PumpEvents(5);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the frame closes first, then the link is reset and the drive
        // stopped.
        CloseFrame();
        ResetLinkState();
        StopDrive();
        MainFrameTest::TearDown();
    }

    // A missing child records a failure but still returns null, so callers assert before they use
    // it.
    template <class T>
    T* Child(const char* name) const
    {
        T* child = view->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QLineEdit* Edit(const char* name) const { return Child<QLineEdit>(name); }
    QSlider* Slider(const char* name) const { return Child<QSlider>(name); }
    // Types the text and presses Return in the edit.
    void Enter(const char* name, const QString& text)
    {
        QLineEdit* edit = Edit(name);
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        // Return is sent straight to the edit as a key event, so the edit's own Return handling
        // runs. The text was set, not typed.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &press);
    }

    static constexpr unsigned kPort = 45;
    CDebugCurveView* view = nullptr;
};

// Every item text in order, for comparing whole lists.
QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The view switch leaves this view as the frame's work view. Each combo starts on its first item,
// each edit holds its initial number, and the table starts with no rows.
TEST_F(DebugCurveInFrame, TheViewSwitchShowsItWithItsControlsAndInitialValues)
{
    EXPECT_EQ(view->ViewId(), IDV_DEBUG_CURVE);
    EXPECT_EQ(frame->GetWorkView(), view);

    const struct {
        const char* name;
        QStringList items;
    } combos[] = {{"mode", {"A轴", "B轴", "A+B轴"}}, {"type", {"方波"}}, {"target", {"速度", "电流"}}};
    for (const auto& c : combos) {
        auto* combo = Child<QComboBox>(c.name);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(Items(combo), c.items) << c.name;
        EXPECT_EQ(combo->currentIndex(), 0) << c.name;
    }

    const struct {
        const char* edit;
        const char* text;
    } edits[] = {{"frequency", "1"}, {"amplitude", "100"}, {"acceleration", "50"}};
    for (const auto& e : edits) {
        QLineEdit* edit = Edit(e.edit);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), e.text) << e.edit;
        // Digits only, typed or pasted.
        ASSERT_NE(edit->validator(), nullptr) << e.edit;
        // A sign, a letter, a decimal point and a leading space are each Invalid, not merely
        // Intermediate.
        for (QString bad : {QStringLiteral("-5"), QStringLiteral("1a"), QStringLiteral("2.5"), QStringLiteral(" 7")}) {
            int pos = 0;
            EXPECT_EQ(edit->validator()->validate(bad, pos), QValidator::Invalid) << e.edit << " " << bad.toStdString();
        }
        // Leading zeros are acceptable.
        QString good = QStringLiteral("0123");
        int pos = 0;
        EXPECT_EQ(edit->validator()->validate(good, pos), QValidator::Acceptable);
    }

    const struct {
        const char* name;
        int maximum, value, tick;
    } sliders[] = {{"amplitudeSlider", 3000, 100, 250}, {"accelerationSlider", 5000, 50, 500}};
    for (const auto& s : sliders) {
        QSlider* slider = Slider(s.name);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->minimum(), 0) << s.name;
        EXPECT_EQ(slider->maximum(), s.maximum) << s.name;
        EXPECT_EQ(slider->value(), s.value) << s.name;
        EXPECT_EQ(slider->tickInterval(), s.tick) << s.name;
        EXPECT_NE(slider->tickPosition(), QSlider::NoTicks) << s.name;
    }

    QStringList labels;
    for (QLabel* label : view->findChildren<QLabel*>())
        labels << label->text();
    // contains rather than equality, because other labels exist too, such as the empty drawing
    // label.
    for (const char* text : {"模式:", "类型:", "目标:", "频率:", "Hz", "幅值:", "rpm", "加减速:", "ms"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;

    auto* list = Child<QTableWidget>("signals");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rowCount(), 0);
    ASSERT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "Channel");
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "Signal");
    // 60 plus 150 is the width the layout test asks of the list's viewport.
    EXPECT_EQ(list->columnWidth(0), 60);
    EXPECT_EQ(list->columnWidth(1), 150);
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);

    auto* drawing = Child<QLabel>("drawing");
    ASSERT_NE(drawing, nullptr);
    EXPECT_TRUE(drawing->text().isEmpty());
    EXPECT_NE(drawing->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(Child<QPushButton>("configure")->text(), "配置");
}

// Return in an edit: the range check, and the slider follows a value in range.
struct ReturnCase {
    const char* name;
    const char* edit;
    const char* text;
    const char* box;  // nullptr: none
    int amplitudeSlider;
    int accelerationSlider;
};
void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

class DebugCurveReturn : public DebugCurveInFrame, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(DebugCurveReturn, ChecksTheValueAndMovesTheSlider)
{
    const ReturnCase& c = GetParam();
    Enter(c.edit, QString::fromUtf8(c.text));
    PumpEvents(5);
    EXPECT_EQ(anyBoxes.Texts(), c.box ? QStringList{QString::fromUtf8(c.box)} : QStringList{});
    EXPECT_EQ(Slider("amplitudeSlider")->value(), c.amplitudeSlider);
    EXPECT_EQ(Slider("accelerationSlider")->value(), c.accelerationSlider);
    // The typed text stays as typed.
    EXPECT_EQ(Edit(c.edit)->text(), QString::fromUtf8(c.text));
    // Return never sends anything to the drive.
    EXPECT_TRUE(drive.Requests().empty());
}

// 3000 and 5000 are accepted, and one more is refused with the maximum in the box. A number past
// 32 bits is refused rather than wrapping into range: 4294967297 would wrap to 1. Frequency takes
// up to 99, refuses 100, and its box names no maximum. Leading zeros parse as decimal, so 0250
// moves the slider to 250.
INSTANTIATE_TEST_SUITE_P(
    Frame, DebugCurveReturn,
    ::testing::Values(ReturnCase{"amplitudeAtMax", "amplitude", "3000", nullptr, 3000, 50},
                      ReturnCase{"amplitudeOverMax", "amplitude", "3001", "最大值超限3000！", 100, 50},
                      ReturnCase{"amplitudeZero", "amplitude", "0", nullptr, 0, 50},
                      ReturnCase{"amplitudeLeadingZeros", "amplitude", "0250", nullptr, 250, 50},
                      ReturnCase{"amplitudeBeyond32Bits", "amplitude", "99999999999", "最大值超限3000！", 100, 50},
                      ReturnCase{"frequencyBelowLimit", "frequency", "99", nullptr, 100, 50},
                      ReturnCase{"frequencyAtLimit", "frequency", "100", "最大值超限！", 100, 50},
                      ReturnCase{"frequencyBeyond32Bits", "frequency", "4294967297", "最大值超限！", 100, 50},
                      ReturnCase{"accelerationAtMax", "acceleration", "5000", nullptr, 100, 5000},
                      ReturnCase{"accelerationOverMax", "acceleration", "5001", "最大值超限5000！", 100, 50},
                      ReturnCase{"accelerationInRange", "acceleration", "1234", nullptr, 100, 1234}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DebugCurveInFrame, MovingASliderShowsItsPositionInItsEdit)
{
    QSlider* amplitude = Slider("amplitudeSlider");
    QSlider* acceleration = Slider("accelerationSlider");
    // Paging steps one tick.
    amplitude->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(Edit("amplitude")->text(), "350");
    acceleration->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(Edit("acceleration")->text(), "5000");
    EXPECT_EQ(Edit("amplitude")->text(), "350");
    // Dragged with the mouse: the edit follows every position.
    amplitude->setSliderDown(true);
    amplitude->setSliderPosition(1700);
    EXPECT_EQ(Edit("amplitude")->text(), "1700");
    amplitude->setSliderPosition(2999);
    amplitude->setSliderDown(false);
    EXPECT_EQ(Edit("amplitude")->text(), "2999");
    EXPECT_EQ(Edit("frequency")->text(), "1");
    // And back the other way: a typed value moves the slider, whose next step starts there.
    Enter("amplitude", QStringLiteral("500"));
    // One page down from the typed 500 gives 250, which shows Return set the slider's position.
    amplitude->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(Edit("amplitude")->text(), "250");
    // The form's own scroll bar only scrolls.
    auto* scroll = Child<QScrollArea>("scroll");
    ASSERT_NE(scroll, nullptr);
    // A page of the form's horizontal scroll bar moves neither edit.
    scroll->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(Edit("amplitude")->text(), "250");
    EXPECT_EQ(Edit("acceleration")->text(), "5000");
    EXPECT_TRUE(anyBoxes.Texts().isEmpty());
    EXPECT_TRUE(drive.Requests().empty());
}

// The button shows one box with its own text, and no request reaches the drive.
TEST_F(DebugCurveInFrame, ConfigureShowsItsBoxAndSendsNothing)
{
    Child<QPushButton>("configure")->click();
    PumpEvents(5);
    EXPECT_EQ(anyBoxes.Texts(), QStringList{"配置"});
    // No request arrives within 100 ms.
    EXPECT_TRUE(drive.WaitForRequests(1, 100) == false);
    EXPECT_TRUE(drive.Requests().empty());
}

TEST_F(DebugCurveInFrame, AtTheUsualWindowSizeNothingIsCutOrCollapsed)
{
    // Two common screen sizes. The frame is taken out of any maximised or minimised state first so
    // that resize takes effect.
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
        frame->setWindowState(Qt::WindowNoState);
        frame->resize(size);
        frame->show();
        PumpEvents(5);
        auto* scroll = Child<QScrollArea>("scroll");
        ASSERT_NE(scroll, nullptr);
        QWidget* form = scroll->widget();
        // Every control keeps at least the size it needs, inside the form.
        for (QWidget* w : form->findChildren<QWidget*>()) {
            // Hidden widgets are skipped, and so is the top widget.
            if (!w->isVisible() || w->parentWidget() == nullptr)
                continue;
            // Only these control kinds are checked. Containers and other widgets are skipped.
            if (!qobject_cast<QLabel*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QLineEdit*>(w) &&
                !qobject_cast<QSlider*>(w) && !qobject_cast<QPushButton*>(w) && !qobject_cast<QTableWidget*>(w))
                continue;
            // The larger of the size hint and any set minimum, in each dimension.
            const QSize need = w->minimumSizeHint().expandedTo(w->minimumSize());
            EXPECT_GE(w->width(), need.width()) << w->objectName().toStdString() << " " << size.width();
            EXPECT_GE(w->height(), need.height()) << w->objectName().toStdString() << " " << size.width();
            // The control's rectangle in form coordinates must lie inside the form, so the form's
            // edge clips no control.
            const QRect inForm(w->mapTo(form, QPoint(0, 0)), w->size());
            EXPECT_TRUE(form->rect().contains(inForm)) << w->objectName().toStdString() << " " << size.width();
        }
        // The drawing area has its full size; the list shows both columns.
        auto* drawing = Child<QLabel>("drawing");
        EXPECT_GE(drawing->width(), drawing->minimumWidth());
        EXPECT_GE(drawing->height(), drawing->minimumHeight());
        EXPECT_GT(drawing->minimumWidth(), 300);
        auto* list = Child<QTableWidget>("signals");
        // At least 210 pixels, the two column widths together.
        EXPECT_GE(list->viewport()->width(), 60 + 150);
        // At 1366 the form may scroll. Only at 1920 must both scroll bars have no range.
        if (size.width() >= 1920) {
            // At full size the whole form is in view.
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
        }
    }
}

// Switching to the same id replaces the view, so the typed 2000 is gone and the initial 100
// returns. Switching home leaves no debug-curve view.
TEST_F(DebugCurveInFrame, EachSwitchBuildsAFreshViewWithTheInitialValues)
{
    Enter("amplitude", QStringLiteral("2000"));
    ASSERT_EQ(Slider("amplitudeSlider")->value(), 2000);
    ASSERT_TRUE(frame->SwitchView(IDV_DEBUG_CURVE));
    // The old pointer refers to the replaced view, so the new one is fetched.
    view = frame->GetWorkView<CDebugCurveView>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Edit("amplitude")->text(), "100");
    EXPECT_EQ(Slider("amplitudeSlider")->value(), 100);
    ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
    EXPECT_EQ(frame->GetWorkView<CDebugCurveView>(), nullptr);
    EXPECT_TRUE(drive.Requests().empty());
}

} // namespace
