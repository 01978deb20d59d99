// The tuning view against the drive simulator: frames on the wire, range checks, the slider
// deferral, the servo lockout, the pauses, and frames handed to a running worker.
#include "core/programstate.h"
#include "link/linksession.h"
#include "common/linkfixture.h"
#include "link/linksettings.h"
#include "link/portworkers.h"
#include "tools/datashowviewdlg.h"
#include "tools/debugview.h"
#include "toolstest.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QValidator>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using sim::Bytes;
using toolstest::Frame;
using toolstest::WaitUntil;

// Slider deferral and servo lockout intervals for fast views, in ms. Tests wait these plus a
// margin.
constexpr int kSliderMs = 40;
constexpr int kServoMs = 80;

class DebugViewTest : public SimLinkTest {
public:
    // Connected, group 0 and the servo icon off. TearDown resets the group and the icon again, so
    // a failed test leaves no icon state behind.
    void SetUp() override
    {
        SimLinkTest::SetUp();
        g_SerialConnected = 1;
        g_DriveModelGroup = 0;
        SetServoStatusIcon(false);
    }
    void TearDown() override
    {
        view.reset();
        g_DriveModelGroup = 0;
        SetServoStatusIcon(false);
        SimLinkTest::TearDown();
    }

    // fast: pauses recorded instead of slept, short timers.
    void MakeView(int group, bool fast = true)
    {
        g_DriveModelGroup = group;
        view = std::make_unique<CDebugView>();
        if (fast) {
            // Each pause the view asks for is appended to pauses instead of slept, so tests can
            // check the lengths in order.
            view->SetSleeper([this](int ms) { pauses.push_back(ms); });
            // Short deferral and lockout, so waiting for them stays quick.
            view->SetTimerIntervals(kSliderMs, kServoMs);
        }
    }
    QLineEdit* Edit(const char* name) const { return view->findChild<QLineEdit*>(name); }
    QSlider* Slider(const char* name) const { return view->findChild<QSlider*>(name); }
    QPushButton* Button(const char* name) const { return view->findChild<QPushButton*>(name); }

    // Types the text and presses Return in the edit.
    void Enter(const char* name, const QString& text)
    {
        QLineEdit* edit = Edit(name);
        ASSERT_NE(edit, nullptr) << name;
        edit->setText(text);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &press);
    }
    // Drags the slider through the positions, as the mouse does.
    void Drag(const char* name, std::initializer_list<int> positions)
    {
        QSlider* slider = Slider(name);
        ASSERT_NE(slider, nullptr) << name;
        // Pressed before the moves and released after, so the view sees a user drag rather than a
        // program change.
        slider->setSliderDown(true);
        for (int p : positions)
            slider->setSliderPosition(p);
        slider->setSliderDown(false);
    }
    // The requests once there are at least count (the events keep running meanwhile).
    std::vector<Bytes> Received(size_t count, int timeoutMs = 3000)
    {
        // The wait's result is ignored; callers check the count of what comes back.
        WaitUntil([&] { return drive.Requests().size() >= count; }, timeoutMs);
        return drive.Requests();
    }
    // Nothing reaches the drive within the time (the events keep running).
    bool NothingSentFor(int ms)
    {
        toolstest::RunEventsFor(ms);
        return drive.Requests().empty();
    }

    std::unique_ptr<CDebugView> view;
    std::vector<int> pauses;
};

// ---- Frames on the wire ------------------------------------------------------------------------

struct DebugWireCase {
    const char* name;
    int group;
    int axisMode;
    void (*act)(DebugViewTest&);
    Bytes frame;
    std::vector<std::pair<int, uint16_t>> registers;  // what the drive holds afterwards
};
void PrintTo(const DebugWireCase& c, std::ostream* os) { *os << c.name; }

class DebugViewWire : public DebugViewTest, public ::testing::WithParamInterface<DebugWireCase> {};

TEST_P(DebugViewWire, SendsTheFrameOfTheActionDirectlyWhenIdle)
{
    const DebugWireCase& c = GetParam();
    MakeView(c.group);
    // The axis mode is applied before the action. On group 5 it decides between one-axis and
    // both-axis frames.
    view->OnAxisSelChange(c.axisMode);
    c.act(*this);
    const std::vector<Bytes> requests = Received(1);
    EXPECT_EQ(requests, std::vector<Bytes>{c.frame});
    toolstest::RunEventsFor(kSliderMs + 30);
    EXPECT_EQ(drive.Requests().size(), 1u);  // nothing deferred follows
    for (const auto& [reg, value] : c.registers)
        EXPECT_EQ(drive.Register(reg), value) << std::hex << reg;
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// Group 0 writes single registers with function 0x06, and 350 goes as 0x015E. Group 5 uses 0x45
// for one axis and 0x46 for both: speed -100 goes as 0xFF9C to both 0x2318 and 0x3318. Servo on
// axis A sets 0x2100 and leaves 0x3100 at 0; axis B is the reverse. Download uses 0x06 in any axis
// mode, and PID save on group 5 writes 0 to 0x0045.
INSTANTIATE_TEST_SUITE_P(
    Tools, DebugViewWire,
    ::testing::Values(
        DebugWireCase{"currentKp350", 0, 0, [](DebugViewTest& t) { t.Enter("currentKp", "350"); },
                 Bytes{0x01, 0x06, 0x00, 0x15, 0x01, 0x5E, 0x18, 0x66}, {{0x15, 350}}},
        DebugWireCase{"speedBothAxes", 5, 2, [](DebugViewTest& t) { t.Enter("speed", "-100"); },
                 Bytes{0x01, 0x46, 0x23, 0x18, 0x33, 0x18, 0xFF, 0x9C, 0xFF, 0x9C, 0x75, 0xCF},
                 {{0x2318, 0xFF9C}, {0x3318, 0xFF9C}}},
        DebugWireCase{"servoAxisA", 5, 0, [](DebugViewTest& t) { t.view->OnServoOnOff(); },
                 Bytes{0x01, 0x45, 0x21, 0x00, 0x00, 0x01, 0x07, 0xF9}, {{0x2100, 1}, {0x3100, 0}}},
        DebugWireCase{"servoAxisB", 5, 1, [](DebugViewTest& t) { t.view->OnServoOnOff(); },
                 Bytes{0x01, 0x45, 0x31, 0x00, 0x00, 0x01, 0x03, 0x39}, {{0x3100, 1}, {0x2100, 0}}},
        DebugWireCase{"servoSingleAxis", 0, 0, [](DebugViewTest& t) { t.view->OnServoOnOff(); },
                 Bytes{0x01, 0x06, 0x00, 0x38, 0x00, 0x01, 0xC9, 0xC7}, {{0x38, 1}}},
        DebugWireCase{"downloadOnTwoAxisDrive", 5, 2,
                 [](DebugViewTest& t) {
                     // The address is only set; Return in the value edit is what sends it. "1f" is
                     // hex 0x1F, and -1 goes as 0xFFFF.
                     t.Edit("address")->setText("1f");
                     t.Enter("value", "-1");
                 },
                 Bytes{0x01, 0x06, 0x00, 0x1F, 0xFF, 0xFF, 0xB9, 0xBC}, {{0x1F, 0xFFFF}}},
        DebugWireCase{"pidSaveSingleAxis", 0, 0, [](DebugViewTest& t) { t.view->OnPidSave(); },
                 Bytes{0x01, 0x06, 0x00, 0x15, 0x00, 0xC8, 0x99, 0x98}, {{0x15, 200}}},
        DebugWireCase{"pidSaveAxisA", 5, 0, [](DebugViewTest& t) { t.view->OnPidSave(); },
                 Bytes{0x01, 0x45, 0x00, 0x45, 0x00, 0x00, 0xDD, 0xD0}, {}},
        DebugWireCase{"pidSaveBothAxes", 5, 2, [](DebugViewTest& t) { t.view->OnPidSave(); },
                 Bytes{0x01, 0x46, 0x00, 0x45, 0x00, 0x45, 0x00, 0x00, 0x00, 0x00, 0xE2, 0xAA}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Edits -------------------------------------------------------------------------------------------

TEST_F(DebugViewTest, EnterChecksTheRangeInclusively)
{
    struct Case {
        const char* edit;
        const char* text;
        int reg;  // -1: refused
    };
    // Limits are inclusive at both ends: current Kp 1 to 1000, inertia from 100, position Kp up to
    // 8000, and speed -500 to 500 on register 0x33.
    const Case cases[] = {
        {"currentKp", "1", 0x15},    {"currentKp", "1000", 0x15}, {"currentKp", "0", -1},  {"currentKp", "1001", -1},
        {"currentKi", "0", 0x16},    {"velocityKp", "1000", 0x12}, {"velocityKi", "0", 0x13}, {"inertia", "100", 0x09},
        {"inertia", "99", -1},       {"positionKp", "8000", 0x17}, {"positionKp", "8001", -1}, {"speed", "500", 0x33},
        {"speed", "-500", 0x33},     {"speed", "600", -1},          {"speed", "-501", -1},
    };
    MakeView(0);
    size_t sent = 0;
    for (const Case& c : cases) {
        boxes.Clear();
        // Each edit's slider is named after it, with Slider appended.
        QSlider* slider = Slider((std::string(c.edit) + "Slider").c_str());
        const int before = slider->value();
        Enter(c.edit, c.text);
        const int value = QString(c.text).toInt();
        if (c.reg < 0) {
            EXPECT_EQ(boxes.Texts(), QStringList{"设定值越界！"}) << c.edit << ' ' << c.text;
            EXPECT_EQ(slider->value(), before) << c.edit << ' ' << c.text;
            continue;
        }
        EXPECT_TRUE(boxes.Texts().isEmpty()) << c.edit << ' ' << c.text;
        EXPECT_EQ(slider->value(), value) << c.edit << ' ' << c.text;
        // One more request is expected for each accepted case.
        const std::vector<Bytes> requests = Received(++sent);
        ASSERT_EQ(requests.size(), sent) << c.edit << ' ' << c.text;
        // For -500 the value bytes are 0xFE and 0x0C, the 16-bit two's complement.
        EXPECT_EQ(requests.back(), Frame({1, 6, 0, static_cast<uint8_t>(c.reg), static_cast<uint8_t>(value >> 8),
                                          static_cast<uint8_t>(value)}))
            << c.edit << ' ' << c.text;
    }
    // No deferred send follows the direct ones.
    toolstest::RunEventsFor(30);
    EXPECT_EQ(drive.Requests().size(), sent);
}

// Empty or non-numeric text sends nothing and shows no box. An empty speed maximum leaves the
// slider's minimum at -500.
TEST_F(DebugViewTest, AnEditWithoutANumberSendsNothing)
{
    MakeView(0);
    Enter("currentKi", "");
    Enter("speed", "");
    Enter("speed", "abc");
    Enter("speedMax", "");
    EXPECT_TRUE(NothingSentFor(kSliderMs + 30));
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(Slider("speedSlider")->minimum(), -500);
}

// The speed maximum only sets the range. The minimum edit follows as its negative and the slider
// is clamped into range, but no write goes out. Values above 10000 are refused.
TEST_F(DebugViewTest, SpeedMaximumSetsTheRangeAndSendsNothing)
{
    MakeView(0);
    Enter("speed", "400");
    ASSERT_EQ(Received(1).size(), 1u);

    Enter("speedMax", "10001");
    EXPECT_EQ(boxes.Texts(), QStringList{"最大值超限！"});
    EXPECT_EQ(Slider("speedSlider")->maximum(), 500);
    boxes.Clear();

    // The slider is pulled into the smaller range: still nothing goes to the drive.
    Enter("speedMax", "300");
    EXPECT_EQ(Edit("speedMin")->text(), "-300");
    // Lowering the maximum to 300 pulls the slider from 400 down to 300, still without a write.
    EXPECT_EQ(Slider("speedSlider")->value(), 300);
    Enter("speedMax", "800");
    EXPECT_EQ(Edit("speedMin")->text(), "-800");
    EXPECT_EQ(Slider("speedSlider")->minimum(), -800);
    EXPECT_EQ(Slider("speedSlider")->maximum(), 800);
    EXPECT_EQ(view->SpeedMaximum(), 800);
    toolstest::RunEventsFor(kSliderMs + 30);
    EXPECT_EQ(drive.Requests().size(), 1u);

    Enter("speed", "700");
    EXPECT_TRUE(boxes.Texts().isEmpty());
    // 700 lies within the new ±800 and is sent as 0x02BC; -801 lies one below the range.
    EXPECT_EQ(Received(2).back(), Frame({1, 6, 0, 0x33, 0x02, 0xBC}));
    Enter("speed", "-801");
    EXPECT_EQ(boxes.Texts(), QStringList{"设定值越界！"});
}

TEST_F(DebugViewTest, DownloadTakesOnlyHexAddressesAndSixteenBitValues)
{
    MakeView(0);
    QLineEdit* address = Edit("address");
    int pos = 0;
    // A point, letters that are not hex, or a fifth digit each make the address invalid.
    for (const char* bad : {"12.", "zz12", "12345", "1.f"}) {
        QString text = QString::fromLatin1(bad);
        EXPECT_EQ(address->validator()->validate(text, pos), QValidator::Invalid) << bad;
    }
    address->clear();
    address->insert("zz12");  // as a paste
    // A paste the validator refuses leaves the edit empty.
    EXPECT_EQ(address->text(), "");
    QLineEdit* value = Edit("value");
    value->clear();
    value->insert("a1");
    EXPECT_EQ(value->text(), "");

    // Empty address: register 0.
    Enter("value", "70000");
    // 70000 is beyond 16 bits and -32769 is below the signed range; each is refused with its own
    // box.
    EXPECT_EQ(boxes.Texts(), QStringList{"设定值越界！"});
    Enter("value", "-32769");
    EXPECT_EQ(boxes.Texts().size(), 2);
    EXPECT_TRUE(NothingSentFor(20));
    // 65535 and -32768, the extremes accepted, go as 0xFFFF and 0x8000.
    Enter("value", "65535");
    address->setText("35A1");
    // OnDownload sends the value edit's text to the new address 0x35A1, as Return does.
    view->OnDownload();
    Enter("value", "-32768");
    const std::vector<Bytes> requests = Received(3);
    EXPECT_EQ(requests, (std::vector<Bytes>{Frame({1, 6, 0x00, 0x00, 0xFF, 0xFF}), Frame({1, 6, 0x35, 0xA1, 0xFF, 0xFF}),
                                            Frame({1, 6, 0x35, 0xA1, 0x80, 0x00})}));
}

// ---- Sliders -----------------------------------------------------------------------------------------

TEST_F(DebugViewTest, SliderMovesAreDeferredAndTheLastPositionGoesOnce)
{
    // The edit follows each drag position at once, but the send waits for the deferral. Then a
    // single write of the last position, 350, goes out, between two 100 ms pauses.
    MakeView(0);
    QLineEdit* edit = Edit("currentKp");
    QSlider* slider = Slider("currentKpSlider");
    QStringList followed;
    QObject::connect(edit, &QLineEdit::textChanged, [&](const QString& t) { followed << t; });
    Drag("currentKpSlider", {250, 300, 350});
    EXPECT_EQ(followed, (QStringList{"250", "300", "350"}));
    EXPECT_TRUE(view->SliderSendWaiting());
    EXPECT_TRUE(drive.Requests().empty());
    ASSERT_TRUE(WaitUntil([&] { return !view->SliderSendWaiting(); }));
    EXPECT_EQ(Received(1), std::vector<Bytes>{Frame({1, 6, 0x00, 0x15, 0x01, 0x5E})});
    EXPECT_EQ(pauses, (std::vector<int>{100, 100}));

    // A change made by the program is no user action.
    slider->setValue(400);
    EXPECT_FALSE(view->SliderSendWaiting());
    toolstest::RunEventsFor(kSliderMs + 30);
    EXPECT_EQ(drive.Requests().size(), 1u);

    // Keys move it too.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // A single step from 400 gives 401. It is deferred and sent like a drag, as 0x0191.
    EXPECT_EQ(edit->text(), "401");
    ASSERT_TRUE(WaitUntil([&] { return drive.Requests().size() == 2; }));
    EXPECT_EQ(drive.Requests().back(), Frame({1, 6, 0x00, 0x15, 0x01, 0x91}));
}

TEST_F(DebugViewTest, ATypedValueMeanwhileNeitherLosesNorRevivesASliderPosition)
{
    MakeView(0);
    // Another item typed while the slider waits: both reach the drive, each with its own value.
    Drag("currentKpSlider", {350});
    Enter("velocityKp", "700");
    ASSERT_TRUE(WaitUntil([&] { return !view->SliderSendWaiting(); }));
    // The typed 700 (0x02BC to 0x12) goes out first, and the deferred 350 (0x015E) follows.
    EXPECT_EQ(Received(2), (std::vector<Bytes>{Frame({1, 6, 0x00, 0x12, 0x02, 0xBC}), Frame({1, 6, 0x00, 0x15, 0x01, 0x5E})}));

    // The same item typed while its slider waits: the typed value is the last word.
    drive.ClearRequests();
    Drag("currentKpSlider", {500});
    Enter("currentKp", "300");
    ASSERT_TRUE(WaitUntil([&] { return !view->SliderSendWaiting(); }));
    toolstest::RunEventsFor(20);
    // Only one write goes out, the typed 300; the waiting 500 is dropped, not sent afterwards.
    EXPECT_EQ(drive.Requests(), std::vector<Bytes>{Frame({1, 6, 0x00, 0x15, 0x01, 0x2C})});
    EXPECT_EQ(drive.Register(0x15), 300);

    // Two sliders within one deferral: both positions go, in the order they were moved.
    drive.ClearRequests();
    Drag("currentKiSlider", {10});
    Drag("inertiaSlider", {150});
    Drag("currentKiSlider", {20});
    ASSERT_TRUE(WaitUntil([&] { return !view->SliderSendWaiting(); }));
    // Ki's later 20 replaces its 10 but keeps Ki's place, before inertia's 150.
    EXPECT_EQ(Received(2), (std::vector<Bytes>{Frame({1, 6, 0x00, 0x16, 0x00, 20}), Frame({1, 6, 0x00, 0x09, 0x00, 150})}));
}

TEST_F(DebugViewTest, TheRealDeferralAndLockout)
{
    MakeView(0, false);
    const auto start = std::chrono::steady_clock::now();
    Drag("currentKpSlider", {300, 350});
    ASSERT_TRUE(WaitUntil([&] { return !drive.Requests().empty(); }));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 0.6);  // 500 ms after the first move, then the 100 ms pause
    EXPECT_EQ(drive.Requests(), std::vector<Bytes>{Frame({1, 6, 0x00, 0x15, 0x01, 0x5E})});

    const auto pressed = std::chrono::steady_clock::now();
    view->OnServoOnOff();
    view->OnServoOnOff();  // within the lockout: ignored
    EXPECT_TRUE(view->ServoOn());
    ASSERT_TRUE(WaitUntil([&] { return !view->ServoLocked(); }, 3000));
    // With real timers the lockout lasts at least 1.2 s from the press.
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count(), 1.2);
    // Two requests in all: the slider write and one servo write. The second press added none.
    EXPECT_EQ(drive.Requests().size(), 2u);
}

// ---- Servo -------------------------------------------------------------------------------------------

TEST_F(DebugViewTest, ServoTogglesWithALockout)
{
    // Records every servo-icon state the view reports.
    std::vector<bool> icons;
    SetServoStatusIconHandler([&](bool on) { icons.push_back(on); });
    MakeView(0);
    view->OnServoOnOff();
    // The button names the next action, so after switching on it reads Servo Off.
    EXPECT_EQ(Button("servo")->text(), "Servo Off");
    EXPECT_TRUE(view->ServoLocked());
    // Pressed again before the events run, so within the lockout whatever the wait for the frame
    // below takes on a loaded host: ignored.
    view->OnServoOnOff();
    EXPECT_EQ(Button("servo")->text(), "Servo Off");
    // Servo on writes 1 to 0x38.
    EXPECT_EQ(Received(1), std::vector<Bytes>{Frame({1, 6, 0x00, 0x38, 0x00, 0x01})});
    EXPECT_TRUE(ServoStatusIconOn());
    ASSERT_TRUE(WaitUntil([&] { return !view->ServoLocked(); }));
    // Still one write: the ignored press was dropped, not queued.
    EXPECT_EQ(drive.Requests().size(), 1u);

    view->OnServoOnOff();
    EXPECT_EQ(Button("servo")->text(), "Servo On");
    EXPECT_EQ(Received(2).back(), Frame({1, 6, 0x00, 0x38, 0x00, 0x00}));
    EXPECT_FALSE(ServoStatusIconOn());
    EXPECT_EQ(icons, (std::vector<bool>{true, false}));
    ASSERT_TRUE(WaitUntil([&] { return !view->ServoLocked(); }));

    // While a slider send waits, a press is ignored.
    Drag("currentKpSlider", {300});
    view->OnServoOnOff();
    // The press was dropped, so the text stays Servo On.
    EXPECT_EQ(Button("servo")->text(), "Servo On");
    ASSERT_TRUE(WaitUntil([&] { return !view->SliderSendWaiting(); }));
    // The slider send still goes: 300 is 0x012C.
    EXPECT_EQ(Received(3).back(), Frame({1, 6, 0x00, 0x15, 0x01, 0x2C}));
    // Cleared before icons goes out of scope, since the handler refers to it.
    SetServoStatusIconHandler({});
}

TEST_F(DebugViewTest, SliderMovesDuringTheServoLockoutGoOutAfterIt)
{
    MakeView(0);
    // A lockout long enough to outlast the wait for the first frame on a loaded host.
    view->SetTimerIntervals(kSliderMs, 1000);
    view->OnServoOnOff();
    ASSERT_EQ(Received(1).size(), 1u);
    ASSERT_TRUE(view->ServoLocked());
    Drag("velocityKiSlider", {123});
    // No deferral starts during the lockout, yet the move still reaches the drive once the lockout
    // ends, writing 123 to 0x13.
    EXPECT_FALSE(view->SliderSendWaiting());
    ASSERT_TRUE(WaitUntil([&] { return drive.Requests().size() == 2; }));
    EXPECT_FALSE(view->ServoLocked());
    EXPECT_EQ(drive.Requests().back(), Frame({1, 6, 0x00, 0x13, 0x00, 123}));
}

TEST_F(DebugViewTest, WithoutAConnectionNothingIsSentAndNothingChanges)
{
    // Without a connection, servo, Return, PID save and download each show the same box, four in
    // all. Nothing changes, nothing is sent, and no frame is even queued.
    MakeView(0);
    g_SerialConnected = 0;
    view->OnServoOnOff();
    EXPECT_EQ(Button("servo")->text(), "Servo On");
    EXPECT_FALSE(view->ServoOn());
    EXPECT_FALSE(view->ServoLocked());
    EXPECT_FALSE(ServoStatusIconOn());
    const int kpBefore = Slider("currentKpSlider")->value();
    Enter("currentKp", "350");
    EXPECT_EQ(Slider("currentKpSlider")->value(), kpBefore);
    view->OnPidSave();
    view->OnDownload();
    EXPECT_EQ(boxes.Texts(), QStringList(4, "通讯未连接，请先连接设备！！"));
    EXPECT_TRUE(NothingSentFor(kSliderMs + 30));
    EXPECT_FALSE(g_QueuedFrame.IsPending());
}

// ---- Busy: frames go to the worker -----------------------------------------------------------------

// A worker on the line (a transfer between its entries): the frames wait for it, and it sends them
// as it lets go of the line, in order, before anything else goes out.
TEST_F(DebugViewTest, WhileATransferRunsFramesWaitAndGoOutWhenItLetsGo)
{
    MakeView(0);
    CPortWorker transfer(LineUser::Transfer);
    // The transfer worker holds the line and idles until it is asked to stop.
    ASSERT_TRUE(transfer.Start([&transfer] {
        while (!transfer.StopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    view->OnServoOnOff();
    EXPECT_EQ(Button("servo")->text(), "Servo Off");
    EXPECT_FALSE(ServoStatusIconOn());  // not sent by this view
    Drag("currentKpSlider", {250, 300});
    EXPECT_FALSE(view->SliderSendWaiting());  // no deferral: straight to the queue
    Enter("currentKp", "310");
    pauses.clear();
    view->OnDownload();  // register 0, value "0"
    // The queued download pauses once, 50 ms, instead of the three pauses of a direct send.
    EXPECT_EQ(pauses, std::vector<int>{50});
    EXPECT_TRUE(NothingSentFor(kSliderMs + 30));

    std::vector<Bytes> queued;
    for (const QueuedFrameSlot::Frame& f : g_QueuedFrame.Frames())
        queued.emplace_back(f.bytes, f.bytes + f.length);
    const Bytes servoOn = Frame({1, 6, 0x00, 0x38, 0x00, 0x01});
    const Bytes kp = Frame({1, 6, 0x00, 0x15, 0x01, 0x36});
    const Bytes download = Frame({1, 6, 0x00, 0x00, 0x00, 0x00});
    // Three frames, not four. The dragged 250 and 300 and the typed 310 are all for one register
    // and leave one frame with the last value, 0x0136, in the first one's place.
    EXPECT_EQ(queued, (std::vector<Bytes>{servoOn, kp, download}));

    // The transfer ends: it sends them before the line is free.
    LinkSession::Instance().Release(LineUser::Transfer);
    ASSERT_TRUE(transfer.Wait(5000));
    EXPECT_FALSE(g_QueuedFrame.IsPending());
    EXPECT_EQ(Received(3), (std::vector<Bytes>{servoOn, kp, download}));
    // The typed 310 reached the drive.
    EXPECT_EQ(drive.Register(0x15), 310);
    // With the line free the next write goes out at once.
    Enter("velocityKi", "5");
    const Bytes ki = Frame({1, 6, 0x00, 0x13, 0x00, 0x05});
    EXPECT_EQ(Received(4), (std::vector<Bytes>{servoOn, kp, download, ki}));
}

TEST_F(DebugViewTest, WhileTheMonitorRefreshesTheWorkerSendsTheFramesAndLosesNone)
{
    // Both monitor pauses are zeroed so the refresh starts polling at once; they are set back to
    // 1500 and 1000 at the end.
    g_MonitorViewCreatePauseMs = 0;
    g_MonitorStartPauseMs = 0;
    auto monitor = std::make_unique<CDataShowViewDlg>();
    monitor->OnInitialUpdate();
    MakeView(0);
    monitor->OnRefresh();
    // The worker is polling before the servo press.
    ASSERT_TRUE(WaitUntil([&] { return toolstest::OfFunction(drive.Requests(), 0x01).size() >= 1; }));

    view->OnServoOnOff();  // on
    EXPECT_EQ(Button("servo")->text(), "Servo Off");
    EXPECT_FALSE(ServoStatusIconOn());  // the worker sent it, not this view
    // Sent before the next press: a newer write of the same register would take its place. The
    // drive takes it in a little after the worker has sent it.
    ASSERT_TRUE(WaitUntil([&] {
        return !view->ServoLocked() && !g_QueuedFrame.IsPending() && !toolstest::Writes(drive.Requests()).empty();
    }));
    EXPECT_EQ(toolstest::Writes(drive.Requests()), std::vector<Bytes>{Frame({1, 6, 0x00, 0x38, 0x00, 0x01})});
    view->OnServoOnOff();  // off
    // Five slider positions for one register; only the last, 250, needs to reach the drive.
    Drag("currentKpSlider", {210, 220, 230, 240});
    Drag("currentKpSlider", {250});
    Enter("velocityKp", "650");
    // Waits until the queue is empty and the typed 650 has landed.
    ASSERT_TRUE(WaitUntil([&] { return !g_QueuedFrame.IsPending() && drive.Register(0x12) == 650; }));
    // Refresh is called again and the workers are stopped before the requests are read.
    monitor->OnRefresh();
    monitor->StopWorkers();

    const Bytes servoOn = Frame({1, 6, 0x00, 0x38, 0x00, 0x01});
    const Bytes servoOff = Frame({1, 6, 0x00, 0x38, 0x00, 0x00});
    const std::vector<Bytes> requests = drive.Requests();
    const std::vector<Bytes> writes = toolstest::Writes(requests);
    ASSERT_GE(writes.size(), 4u);
    EXPECT_EQ(writes.front(), servoOn);
    // The servo-off write goes out exactly once.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), servoOff), 1);
    EXPECT_EQ(writes.back(), Frame({1, 6, 0x00, 0x12, 0x02, 0x8A}));
    // The last slider position reached the drive, after the servo off.
    const auto off = std::find(writes.begin(), writes.end(), servoOff);
    const auto last = std::find(writes.begin(), writes.end(), Frame({1, 6, 0x00, 0x15, 0x00, 250}));
    ASSERT_NE(last, writes.end());
    EXPECT_LT(off, last);
    EXPECT_EQ(drive.Register(0x38), 0);
    EXPECT_EQ(drive.Register(0x15), 250);
    // Every write went out between polls, each once, and the polls went on after them.
    EXPECT_NE(requests.back()[1], 0x06);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(',').toStdString();
    monitor.reset();
    g_MonitorViewCreatePauseMs = 1500;
    g_MonitorStartPauseMs = 1000;
}

// ---- Pauses --------------------------------------------------------------------------------------------

TEST_F(DebugViewTest, PausesAroundDirectSendsByActionAndAxisMode)
{
    struct Case {
        const char* name;
        int axisMode;
        void (*act)(DebugViewTest&, CDebugView&);
        std::vector<int> pauses;
    };
    // Direct sends pause in pairs, with longer pauses for both axes on Return, servo and slider
    // sends. PID save keeps 30 ms in both modes, and a download pauses three times at 50 ms. The
    // slider cases call OnTimer with the send timer directly instead of waiting for the deferral.
    const Case cases[] = {
        {"enter", 0, [](DebugViewTest& t, CDebugView&) { t.Enter("currentKp", "300"); }, {30, 30}},
        {"enterBoth", 2, [](DebugViewTest& t, CDebugView&) { t.Enter("currentKp", "300"); }, {30, 80}},
        {"servo", 1, [](DebugViewTest&, CDebugView& v) { v.OnServoOnOff(); }, {100, 100}},
        {"servoBoth", 2, [](DebugViewTest&, CDebugView& v) { v.OnServoOnOff(); }, {120, 120}},
        {"pidSave", 0, [](DebugViewTest&, CDebugView& v) { v.OnPidSave(); }, {30, 30}},
        {"pidSaveBoth", 2, [](DebugViewTest&, CDebugView& v) { v.OnPidSave(); }, {30, 30}},
        {"download", 0, [](DebugViewTest&, CDebugView& v) { v.OnDownload(); }, {50, 50, 50}},
        {"downloadBoth", 2, [](DebugViewTest&, CDebugView& v) { v.OnDownload(); }, {50, 50, 50}},
        {"slider", 0, [](DebugViewTest& t, CDebugView& v) { t.Slider("currentKpSlider")->triggerAction(QAbstractSlider::SliderPageStepAdd); v.OnTimer(CDebugView::kSliderSendTimer); }, {100, 100}},
        {"sliderBoth", 2, [](DebugViewTest& t, CDebugView& v) { t.Slider("currentKpSlider")->triggerAction(QAbstractSlider::SliderPageStepAdd); v.OnTimer(CDebugView::kSliderSendTimer); }, {200, 200}},
    };
    // Each case gets a fresh view on group 0 and sends one request, so ten arrive in all.
    for (const Case& c : cases) {
        MakeView(0);
        view->OnAxisSelChange(c.axisMode);
        pauses.clear();
        c.act(*this, *view);
        EXPECT_EQ(pauses, c.pauses) << c.name;
    }
    EXPECT_EQ(Received(10).size(), 10u);
}

// ---- Drive model -------------------------------------------------------------------------------------

struct RangeRow {
    // slider is the slider's value and edit the edit's text. enabled applies to both controls.
    const char* name;
    int minimum, maximum, slider;
    const char* edit;
    bool enabled;
    int tick;
};

// Checks each row's slider range, value and tick and its edit's text, and that the edit and the
// slider are enabled together.
void ExpectRanges(DebugViewTest& t, const std::vector<RangeRow>& rows, int group)
{
    for (const RangeRow& r : rows) {
        QSlider* slider = t.Slider((std::string(r.name) + "Slider").c_str());
        QLineEdit* edit = t.Edit(r.name);
        ASSERT_NE(slider, nullptr) << r.name;
        EXPECT_EQ(slider->minimum(), r.minimum) << r.name << " group " << group;
        EXPECT_EQ(slider->maximum(), r.maximum) << r.name << " group " << group;
        EXPECT_EQ(slider->value(), r.slider) << r.name << " group " << group;
        EXPECT_EQ(slider->tickInterval(), r.tick) << r.name << " group " << group;
        EXPECT_EQ(edit->text(), r.edit) << r.name << " group " << group;
        EXPECT_EQ(edit->isEnabled(), r.enabled) << r.name;
        EXPECT_EQ(slider->isEnabled(), r.enabled) << r.name;
    }
}

const std::vector<RangeRow> kSingleAxisRanges = {
    {"currentKp", 1, 1000, 200, "200", true, 200},   {"currentKi", 0, 1000, 100, "100", true, 200},
    {"velocityKp", 1, 1000, 600, "600", true, 50},   {"velocityKi", 0, 1000, 300, "300", true, 50},
    {"velocityKd", 0, 0, 0, "0", false, 50},         {"inertia", 100, 1000, 100, "100", true, 200},
    {"positionKp", 1, 8000, 2500, "2500", true, 500}, {"positionKi", 0, 0, 0, "0", false, 50},
    {"positionKd", 0, 0, 0, "0", false, 50},         {"speed", -500, 500, 0, "0", true, 200},
};
const std::vector<RangeRow> kTwoAxisRanges = {
    {"currentKp", 1, 5000, 100, "100", true, 200},  {"currentKi", 0, 5000, 3, "6", true, 200},
    {"velocityKp", 1, 10000, 100, "100", true, 500}, {"velocityKi", 0, 5000, 20, "20", true, 200},
    {"velocityKd", 0, 0, 0, "0", false, 50},        {"inertia", 100, 5000, 100, "100", true, 200},
    {"positionKp", 1, 8000, 10, "10", true, 500},   {"positionKi", 0, 0, 0, "0", false, 50},
    {"positionKd", 0, 0, 0, "0", false, 50},        {"speed", -500, 500, 0, "0", true, 200},
};

// Ranges apply when the view is made and again on OnDriveModelChanged, which writes nothing. 3000
// for current Kp is refused on group 0, accepted on group 5 as a 0x45 write of 0x0BB8 to 0x2400,
// and refused again on group 2. The speed maximum typed earlier goes back to 500.
TEST_F(DebugViewTest, TheDriveModelsRangesAreAppliedAndReappliedOnAChange)
{
    MakeView(0);
    ExpectRanges(*this, kSingleAxisRanges, 0);
    EXPECT_EQ(Edit("speedMin")->text(), "-500");
    EXPECT_EQ(Edit("speedMax")->text(), "500");
    Enter("currentKp", "3000");
    EXPECT_EQ(boxes.Texts(), QStringList{"设定值越界！"});
    boxes.Clear();

    Enter("speedMax", "900");
    g_DriveModelGroup = 5;
    view->OnDriveModelChanged();
    EXPECT_EQ(view->AppliedGroup(), 5);
    ExpectRanges(*this, kTwoAxisRanges, 5);
    EXPECT_EQ(Edit("speedMax")->text(), "500");
    EXPECT_EQ(Edit("speedMin")->text(), "-500");
    EXPECT_TRUE(NothingSentFor(20));  // applying writes nothing
    Enter("currentKp", "3000");
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(Received(1), std::vector<Bytes>{Frame({1, 0x45, 0x24, 0x00, 0x0B, 0xB8})});

    g_DriveModelGroup = 2;
    view->OnDriveModelChanged();
    ExpectRanges(*this, kSingleAxisRanges, 2);
    Enter("currentKp", "3000");
    EXPECT_EQ(boxes.Texts(), QStringList{"设定值越界！"});
}

// A dragged position not yet sent when the model changes is dropped: no send waits and nothing
// goes out.
TEST_F(DebugViewTest, AModelChangeDropsASliderPositionNotSentYet)
{
    MakeView(5);
    Drag("currentKpSlider", {4000});
    g_DriveModelGroup = 0;
    view->OnDriveModelChanged();
    EXPECT_FALSE(view->SliderSendWaiting());
    EXPECT_TRUE(NothingSentFor(kSliderMs + 40));
}

// ---- The form ---------------------------------------------------------------------------------------

TEST_F(DebugViewTest, TheFormAtStart)
{
    // A frame left queued beforehand is cleared when the view is made.
    const Bytes stale = Frame({1, 6, 0, 0x38, 0, 1});
    g_QueuedFrame.Put(stale.data(), 8, 0);
    MakeView(0);
    EXPECT_FALSE(g_QueuedFrame.IsPending());
    auto* axis = view->findChild<QComboBox*>("axis");
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->count(), 3);
    EXPECT_EQ(axis->itemText(0), "NB620xx  A轴");
    EXPECT_EQ(axis->itemText(1), "NB620xx  B轴");
    EXPECT_EQ(axis->itemText(2), "NB620xx  A+B轴");
    EXPECT_EQ(axis->currentIndex(), 0);
    EXPECT_EQ(view->AxisMode(), 0);
    EXPECT_EQ(Edit("value")->text(), "0");
    EXPECT_TRUE(Edit("speedMin")->isReadOnly());
    EXPECT_EQ(Button("servo")->text(), "Servo On");
    for (const char* name : {"pidRefresh", "pidSave", "download", "servo"})
        EXPECT_NE(Button(name), nullptr) << name;

    // PID Refresh and the pane's own scrolling send nothing; neither does a disabled item.
    view->OnPidRefresh();
    Button("pidRefresh")->click();
    auto* scroll = view->findChild<QScrollArea*>("scroll");
    ASSERT_NE(scroll, nullptr);
    // A narrow view gives the pane's horizontal scroll bar a range to move.
    view->resize(120, 200);
    view->show();
    QCoreApplication::processEvents();
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
    scroll->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // Both of these items are disabled on group 0, so neither sends anything.
    Slider("velocityKdSlider")->triggerAction(QAbstractSlider::SliderPageStepAdd);
    Enter("positionKi", "5");
    EXPECT_TRUE(NothingSentFor(kSliderMs + 30));
    EXPECT_TRUE(boxes.Texts().isEmpty());

    axis->setCurrentIndex(2);
    // The view's axis mode follows the activated signal, emitted here as a user's choice would
    // emit it.
    emit axis->activated(2);
    EXPECT_EQ(view->AxisMode(), 2);
}

TEST_F(DebugViewTest, TheGroupsShowEachLabelBesideItsEditAndSlider)
{
    MakeView(0);
    struct Row {
        const char* label;
        const char* edit;
        const char* slider;  // nullptr: none in that row
    };
    const struct {
        const char* title;
        std::vector<Row> rows;
    } groups[] = {
        {"Current Loop", {{"Kp:", "currentKp", "currentKpSlider"}, {"Ki:", "currentKi", "currentKiSlider"}}},
        {"Velocity Loop",
         {{"Kp:", "velocityKp", "velocityKpSlider"},
          {"Ki:", "velocityKi", "velocityKiSlider"},
          {"Kd:", "velocityKd", "velocityKdSlider"},
          {"Iner:", "inertia", "inertiaSlider"}}},
        {"Position Loop",
         {{"Kp:", "positionKp", "positionKpSlider"},
          {"Ki:", "positionKi", "positionKiSlider"},
          {"Kd:", "positionKd", "positionKdSlider"}}},
        {"Parameters Setting:", {{"Address:   0x", "address", nullptr}, {"Value:", "value", nullptr}}},
        {"Speed Setting:", {{"Min:", "speedMin", nullptr}}},
    };
    const QList<QGroupBox*> boxes = view->findChildren<QGroupBox*>();
    // The boxes are compared by their position in findChildren's list against groups.
    ASSERT_EQ(boxes.size(), static_cast<qsizetype>(std::size(groups)));
    for (size_t g = 0; g < std::size(groups); ++g) {
        EXPECT_EQ(boxes[g]->title(), groups[g].title);
        auto* grid = qobject_cast<QGridLayout*>(boxes[g]->layout());
        ASSERT_NE(grid, nullptr) << groups[g].title;
        // The widget in a grid cell, or null when the cell is empty or holds no widget.
        const auto at = [grid](int row, int column) {
            QLayoutItem* item = grid->itemAtPosition(row, column);
            return item ? item->widget() : nullptr;
        };
        for (int r = 0; r < static_cast<int>(groups[g].rows.size()); ++r) {
            const Row& want = groups[g].rows[r];
            const std::string where = std::string(groups[g].title) + " " + want.label;
            auto* label = qobject_cast<QLabel*>(at(r, 0));
            ASSERT_NE(label, nullptr) << where;
            EXPECT_EQ(label->text(), want.label) << where;
            ASSERT_NE(at(r, 1), nullptr) << where;
            EXPECT_EQ(at(r, 1)->objectName(), want.edit) << where;
            if (want.slider) {
                ASSERT_NE(at(r, 2), nullptr) << where;
                EXPECT_EQ(at(r, 2)->objectName(), want.slider) << where;
                EXPECT_NE(qobject_cast<QSlider*>(at(r, 2)), nullptr) << where;
            }
        }
    }

    // The buttons carry their text as tooltip, an image and the hand cursor.
    const std::pair<const char*, const char*> buttons[] = {
        {"pidRefresh", "PID Refresh"}, {"pidSave", "PID Save"}, {"download", "Download"}, {"servo", "Servo On"}};
    for (const auto& [name, text] : buttons) {
        QPushButton* b = Button(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->text(), text);
        EXPECT_EQ(b->toolTip(), text);
        EXPECT_FALSE(b->icon().isNull()) << name;
        EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor) << name;
    }

    // Tab goes from the top of the form down, each edit before its slider.
    const QStringList tabOrder = {"axis",       "currentKp",        "currentKpSlider",  "currentKi",
                                  "currentKiSlider", "velocityKp",  "velocityKpSlider", "velocityKi",
                                  "velocityKiSlider", "velocityKd", "velocityKdSlider", "inertia",
                                  "inertiaSlider", "positionKp",    "positionKpSlider", "positionKi",
                                  "positionKiSlider", "positionKd", "positionKdSlider", "pidRefresh",
                                  "pidSave",    "address",          "value",            "download",
                                  "speedMin",   "speedMax",         "speedSlider",      "speed",
                                  "servo"};
    QStringList chain;
    // Walks the focus chain once round from the view, keeping the first visit of each listed name
    // and ignoring other widgets. Note that speedSlider comes before speed.
    for (QWidget* w = view->nextInFocusChain(); w && w != view.get(); w = w->nextInFocusChain())
        if (tabOrder.contains(w->objectName()) && !chain.contains(w->objectName()))
            chain << w->objectName();
    EXPECT_EQ(chain, tabOrder);
}

} // namespace
