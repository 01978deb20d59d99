// The drive going away in the middle of an exchange, with the real message boxes: the parameter
// read, the write and the default write of the editor, the rated read of the setup wizard and the
// scope's single record. The box that says so runs its own loop while the progress window is told
// to close; the program stays up, the output window keeps what happened, and after a reconnect the
// next read works.
#include "app/mainfrm.h"
#include "app/mainfrm_commands.h"
#include "app/outputwnd.h"
#include "app/wizarddlg.h"
#include "common/modal.h"
#include "common/pump.h"
#include "common/processguard.h"
#include "common/seeddb.h"
#include "core/paraeditorprogress.h"
#include "core/programstate.h"
#include "platform/ui/dialogunits.h"
#include "core/settings.h"
#include "link/linkstate.h"
#include "common/framefixture.h"
#include "link/linksettings.h"
#include "link/portworkers.h"
#include "link/serialport.h"
#include "params/paramlistmodel.h"
#include "params/paramstate.h"
#include "params/ratedpararead.h"
#include "params/rvparacompact.h"
#include "params/rvparaeditorview.h"
#include "scope/rvscopeview.h"
#include "scope/scopeacquisition.h"
#include "scope/scopepaneitems.h"
#include "platform/ui/statusbar.h"
#include "tools/datashowviewdlg.h"
#include "tools/posctrlview.h"
#include "tools/toolframes.h"
#include "tools/rvdparamonitor.h"
#include "tools/rviomonitor.h"
#include "platform/ui/propertygrid.h"
#include "scopesim.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Answers the real boxes as an engineer would: each box that comes up is seen, the window it
// follows (a progress window, the wizard) is told to close while the box is open, and after some
// rounds of the box's own loop the box is answered.
class BoxAnswerer {
public:
    explicit BoxAnswerer(QWidget* frame) : m_frame(frame)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start();
    }
    void Follow(QWidget* window) { m_followed = window; }

    QStringList texts;                 // the boxes' texts, in the order they came
    // The window each box belonged to: "frame", or the class of the window (a box that came up
    // while another was open belongs to that one).
    QStringList parents;
    bool followedStayedWhileOpen = true;
    int answered = 0;

private:
    void Tick()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (box != m_current) {
            m_current = box;
            m_rounds = 0;
            m_hadFollowed = !m_followed.isNull();
            texts << box->text();
            QWidget* parent = box->parentWidget();
            parents << (!parent ? QStringLiteral("none")
                                : parent == m_frame ? QStringLiteral("frame")
                                                             : QString::fromLatin1(parent->metaObject()->className()));
            if (m_followed)
                m_followed->close();
            return;
        }
        // The box's loop runs a while: the progress window's own ticks come and go meanwhile.
        if (++m_rounds < 8)
            return;
        // A window told to close goes after the box, not under it.
        if (m_hadFollowed && m_followed.isNull())
            followedStayedWhileOpen = false;
        ++answered;
        m_current = nullptr;
        box->button(QMessageBox::Ok)->click();
    }

    QPointer<QWidget> m_frame;
    QTimer m_timer;
    QPointer<QWidget> m_followed;
    QPointer<QMessageBox> m_current;
    int m_rounds = 0;
    bool m_hadFollowed = false;
};

class LinkLoss : public MainFrameTest, public DriveOnPty {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        ASSERT_TRUE(SeedDatabase(DatabasePath()));
        g_ParamStartPauseSeconds = 0.0;
        g_ReplyWaitSeconds = 0.005f;
        CScopeAcquisition::s_startDelaySeconds = 0.0;
        ASSERT_TRUE(StartDrive(kPort));
        g_ComPortIndex = static_cast<int>(kPort) - 1;
        g_StationIndex = 0;
        g_BaudIndex = 5;
        g_LinkType = 0;
        ASSERT_TRUE(MakeFrame(true));
        ASSERT_TRUE(SwitchTo(IDV_RV_HOME));
        Command(ID_CMD_LINK_CONNECT);
        ASSERT_EQ(g_SerialConnected, 1);
        g_ReplyWaitBudgetMs = 300;
        // From here on the boxes are the program's own.
        previousHandler = ui::SetMessageBoxHandler({});
        answerer.emplace(frame.get());
    }
    void TearDown() override
    {
        answerer.reset();
        ui::SetMessageBoxHandler(previousHandler);
        CloseFrame();
        StopDrive();
        g_ParamStartPauseSeconds = 1.0;
        CScopeAcquisition::s_startDelaySeconds = 1.0;
        MainFrameTest::TearDown();
    }
    CRVParaEditorView* OpenEditor()
    {
        Command(ID_CMD_OPEN_PARA_EDITOR);
        auto* view = frame->GetWorkView<CRVParaEditorView>();
        EXPECT_TRUE(view && view->IsLoaded());
        return view;
    }

    // The drive has taken count requests of the exchange (the GUI thread runs meanwhile).
    bool RequestsCame(size_t count)
    {
        return PumpUntil([this, count] { return drive.Requests().size() >= count; });
    }

    // The progress window as the window in front, as it is when it has just opened.
    void Activate(QWidget* window)
    {
        window->activateWindow();
        PumpUntil([window] { return QApplication::activeWindow() == window; }, 2000);
    }

    // The cable goes while the exchange runs: the drive is gone before the GUI thread sees
    // anything of it, and the worker has said why before it ended. Then the GUI thread runs the box.
    void PullTheCable(QWidget* progress, const std::function<bool()>& workerEnded)
    {
        answerer->Follow(progress);
        drive.Stop();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!workerEnded() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(workerEnded());
        const auto noBox = [] { return !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
        ASSERT_TRUE(PumpUntil([this, noBox] { return !answerer->texts.isEmpty() && noBox(); }));
        PumpEvents(10);
        ASSERT_TRUE(PumpUntil(noBox));
        // The worker's last lines come in the output window's next batch.
        PumpFor(COutputWnd::kFlushIntervalMs + 50);
    }

    // The drive back on its line and the link connected again from the ribbon.
    void Reconnect()
    {
        ASSERT_TRUE(StartDrive(kPort));
        Command(ID_CMD_LINK_DISCONNECT);
        ASSERT_EQ(g_SerialConnected, 0);
        Command(ID_CMD_LINK_CONNECT);
        ASSERT_EQ(g_SerialConnected, 1);
    }

    // A read of rows 1, 5 and 9 in the editor, from the ribbon, to its end.
    void ReadThreeRows()
    {
        CRVParaEditorView* view = OpenEditor();
        ASSERT_NE(view, nullptr);
        drive.SetRegister(1, 2950);
        drive.SetRegister(5, 333);
        drive.SetRegister(9, 120);
        for (int row : {1, 5, 9})
            view->Model()->SetChecked(row, true);
        Command(ID_CMD_PARAM_READ);
        ASSERT_TRUE(PumpUntil([this] {
            auto* v = frame->GetWorkView<CRVParaEditorView>();
            return v && !v->TransferRunning() && g_ExchangeRunning == 0 &&
                   Lines(2).contains(QStringLiteral("========== 参数读取完毕! =========="));
        }));
        view = frame->GetWorkView<CRVParaEditorView>();
        EXPECT_EQ(view->CellText(1, PARAM_COLUMN_VALUE), "2950");
        EXPECT_EQ(view->CellText(5, PARAM_COLUMN_VALUE), "333");
        EXPECT_EQ(view->CellText(9, PARAM_COLUMN_VALUE), "120");
    }

    // What every case ends with: the boxes belonged to windows that were still there, the
    // progress window waited for them and has gone since, nothing is left busy.
    void ExpectCleanEnd(const QPointer<QWidget>& progress)
    {
        EXPECT_TRUE(answerer->followedStayedWhileOpen);
        EXPECT_EQ(answerer->answered, answerer->texts.size());
        EXPECT_TRUE(PumpUntil([&progress] { return progress.isNull(); }));
        EXPECT_FALSE(AnyExchangeRunning());
        EXPECT_EQ(PortLeaseCount(), 0);
        EXPECT_TRUE(frame->isVisible());
    }

    // The lost line was said once, by one of these texts; the link is down and shown so.
    void ExpectSaidOnce(const QStringList& oneOf)
    {
        ASSERT_EQ(answerer->texts.size(), 1) << answerer->texts.join('|').toStdString();
        EXPECT_TRUE(oneOf.contains(answerer->texts.first())) << answerer->texts.first().toStdString();
        EXPECT_TRUE(PumpUntil([] { return g_SerialConnected == 0; }));
        EXPECT_EQ(frame->GetStatusBar()->GetPaneIcon(STATUS_PANE_LINK).cacheKey(), g_bmpLinkDown.cacheKey());
        EXPECT_FALSE(AnyExchangeRunning());
        EXPECT_EQ(PortLeaseCount(), 0);
    }
    QPushButton* Find(QWidget* in, const char* name) const
    {
        return in->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // Every box belonged to owner: they came one after the other, none over another.
    void ExpectOwnedBy(const QString& owner)
    {
        EXPECT_EQ(answerer->parents.count(owner), answerer->parents.size())
            << answerer->parents.join('|').toStdString();
    }

    static constexpr unsigned kPort = 46;
    ui::MessageBoxHandler previousHandler;
    std::optional<BoxAnswerer> answerer;
};

// The progress window a read opens in the real frame: laid out in dialog units of its font (275 x
// 51, the text at (7, 7) 258 x 9, the bar at (6, 21) 261 x 16), over the frame while the read runs.
using ProgressInTheFrame = LinkLoss;
TEST_F(ProgressInTheFrame, TheWindowOfAReadIsLaidOutInDialogUnits)
{
    CRVParaEditorView* view = OpenEditor();
    ASSERT_NE(view, nullptr);
    Command(ID_CMD_PARAM_CHECK_ALL);
    Command(ID_CMD_PARAM_READ);
    QPointer<CParaEditorProgress> progress = qobject_cast<CParaEditorProgress*>(view->ProgressDialog());
    ASSERT_FALSE(progress.isNull());
    ASSERT_TRUE(RequestsCame(3));
    const CDialogUnits du(*progress);
    EXPECT_EQ(progress->size(), QSize(du.X(275), du.Y(51)));
    EXPECT_EQ(progress->m_staticText->geometry(), QRect(du.X(7), du.Y(7), du.X(258), du.Y(9)));
    EXPECT_EQ(progress->m_progress->geometry(), QRect(du.X(6), du.Y(21), du.X(261), du.Y(16)));
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->window()->parentWidget() ? progress->window()->parentWidget()->window() : nullptr,
              static_cast<QWidget*>(frame.get()));
    // "暂停操作" ends the read and the window with it.
    Command(ID_CMD_PARAM_PAUSE);
    EXPECT_TRUE(PumpUntil([view] { return !view->TransferRunning(); }));
    EXPECT_TRUE(PumpUntil([&progress] { return progress.isNull(); }));
}

TEST_F(LinkLoss, DuringAParameterRead)
{
    CRVParaEditorView* view = OpenEditor();
    ASSERT_NE(view, nullptr);
    Command(ID_CMD_PARAM_CHECK_ALL);
    Command(ID_CMD_PARAM_READ);
    QPointer<QWidget> progress = view->ProgressDialog();
    ASSERT_FALSE(progress.isNull());
    Activate(progress);
    ASSERT_TRUE(RequestsCame(10));
    PullTheCable(progress, [view] { return !view->TransferRunning(); });

    // One box: the failed read, or the failed write when the cable went while a request was
    // going out; the lost line is said once.
    ASSERT_EQ(answerer->texts.size(), 1) << answerer->texts.join('|').toStdString();
    const QString box = answerer->texts.first();
    EXPECT_TRUE(box == QStringLiteral("0x03指令读串口失败！") || box == QStringLiteral("写串口失败!")) << box.toStdString();
    // The box belonged to the frame, not to the window that went.
    EXPECT_EQ(answerer->parents, QStringList{QStringLiteral("frame")});
    const qsizetype boxesAtTheLoss = answerer->texts.size();
    ExpectCleanEnd(progress);
    // The rows read before stay logged; the read says why and where it ended; the link is down.
    const QStringList tab2 = Lines(2);
    EXPECT_TRUE(tab2.first().startsWith(QStringLiteral("读取：Fn_0  <<  ")));
    EXPECT_EQ(tab2.value(tab2.size() - 2), box);
    EXPECT_TRUE(tab2.last().startsWith(QStringLiteral("========== 参数读取在 Fn_")) &&
                tab2.last().endsWith(QStringLiteral("个参数未读取! ==========")))
        << tab2.last().toStdString();
    EXPECT_TRUE(PumpUntil([] { return g_SerialConnected == 0; }));
    PumpFor(COutputWnd::kFlushIntervalMs + 50);
    EXPECT_EQ(Lines(1).last(), QStringLiteral("========== 串口链接已经断开！=========="));
    EXPECT_EQ(TabInFront(), 0);

    Reconnect();
    ReadThreeRows();
    EXPECT_EQ(answerer->texts.size(), boxesAtTheLoss) << answerer->texts.join('|').toStdString();
}

TEST_F(LinkLoss, DuringAParameterWrite)
{
    CRVParaEditorView* view = OpenEditor();
    ASSERT_NE(view, nullptr);
    Command(ID_CMD_PARAM_CHECK_ALL);
    Command(ID_CMD_PARAM_WRITE);
    QPointer<QWidget> progress = view->ProgressDialog();
    ASSERT_FALSE(progress.isNull());
    Activate(progress);
    ASSERT_TRUE(RequestsCame(10));
    PullTheCable(progress, [view] { return !view->TransferRunning(); });

    // The line that takes no frame, or the reply that cannot be read: said once.
    ExpectSaidOnce({QStringLiteral("写串口失败!"), QStringLiteral("0x06指令读串口失败！")});
    ExpectOwnedBy(QStringLiteral("frame"));
    ExpectCleanEnd(progress);
    const QStringList tab2 = Lines(2);
    for (const QString& text : answerer->texts)
        EXPECT_TRUE(tab2.contains(text)) << text.toStdString();
    EXPECT_FALSE(tab2.contains(QStringLiteral("========== 参数写入完毕! ==========")));

    Reconnect();
    ReadThreeRows();
}

TEST_F(LinkLoss, DuringADefaultWrite)
{
    CRVParaEditorView* view = OpenEditor();
    ASSERT_NE(view, nullptr);
    QPointer<QWidget> progress;
    const bool shown = RunWithModal<CRVParaCompact>([this] { EXPECT_TRUE(frame->OnCommand(ID_CMD_PARAM_COMPARE)); },
                                                    [&](CRVParaCompact& dialog) {
        QTableWidget* list = dialog.DefaultList();
        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        dialog.DefaultButton()->click();
        ASSERT_TRUE(PumpUntil([&] { return view->ProgressDialog() != nullptr; }));
        progress = view->ProgressDialog();
        Activate(progress);
        ASSERT_TRUE(RequestsCame(10));
        PullTheCable(progress, [view] { return !view->TransferRunning(); });
        // The compare dialog the write was asked from is still open under the box.
        EXPECT_TRUE(dialog.isVisible());
    });
    ASSERT_TRUE(shown);
    ExpectSaidOnce({QStringLiteral("写串口失败!"), QStringLiteral("0x06指令读串口失败！")});
    // Asked from the dialog, the box belonged to it: it was open under the box the whole time.
    ExpectOwnedBy(QStringLiteral("CRVParaCompact"));
    ExpectCleanEnd(progress);
    const QStringList tab2 = Lines(2);
    EXPECT_EQ(tab2.first(), QStringLiteral("========== 参数默认完毕! =========="));
    for (const QString& text : answerer->texts)
        EXPECT_TRUE(tab2.contains(text)) << text.toStdString();

    Reconnect();
    ReadThreeRows();
}

TEST_F(LinkLoss, DuringTheRatedReadOfTheWizard)
{
    g_DriveModelGroup = 0;
    // The drive takes the request and says nothing: the cable goes while the page waits.
    drive.AddFault(sim::FaultOf(sim::FaultKind::Silent));
    g_ReplyWaitBudgetMs = 10000;
    frame->GetOutputWnd()->SetActiveTab(0);
    bool shown = RunWithModal<CWizardDlg>([this] { EXPECT_TRUE(frame->OnCommand(ID_CMD_SETUP_WIZARD)); },
                                          [&](CWizardDlg& wizard) {
        while (wizard.currentPage() != wizard.RatedPage())
            wizard.next();
        CRatedParaRead* page = wizard.RatedPage();
        page->OnReadRatedParams();
        ASSERT_TRUE(RequestsCame(1));
        // The wizard is told to close while the box is open.
        PullTheCable(&wizard, [] { return g_ExchangeRunning == 0; });
        EXPECT_TRUE(answerer->followedStayedWhileOpen);
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(answerer->texts, QStringList{QStringLiteral("0x03指令读串口失败！")});
    // Over the wizard it came from, which was told to close and went after the box.
    EXPECT_EQ(answerer->parents, QStringList{QStringLiteral("CWizardDlg")});
    EXPECT_TRUE(PumpUntil([] { return !QApplication::activeModalWidget(); }));
    EXPECT_EQ(Lines(2), (QStringList{QStringLiteral("0x03指令读串口失败！"),
                                     QStringLiteral("========== 电机额定转速读取“失败”! ==========")}));
    // The lost line disconnects the link (which tab is in front then depends on whether the
    // page's end or the disconnect came last).
    EXPECT_TRUE(PumpUntil([] { return g_SerialConnected == 0; }));
    PumpFor(COutputWnd::kFlushIntervalMs + 50);
    EXPECT_EQ(Lines(1).last(), QStringLiteral("========== 串口链接已经断开！=========="));
    EXPECT_FALSE(AnyExchangeRunning());

    Reconnect();
    drive.SetRegister(1, 2800);
    drive.SetRegister(5, 450);
    frame->GetOutputWnd()->SetActiveTab(0);
    g_ReplyWaitBudgetMs = 300;
    shown = RunWithModal<CWizardDlg>([this] { EXPECT_TRUE(frame->OnCommand(ID_CMD_SETUP_WIZARD)); },
                                     [&](CWizardDlg& wizard) {
        while (wizard.currentPage() != wizard.RatedPage())
            wizard.next();
        CRatedParaRead* page = wizard.RatedPage();
        page->OnReadRatedParams();
        ASSERT_TRUE(PumpUntil([page] { return page->CurrentEdit()->text() == QStringLiteral("4.500000"); }));
        EXPECT_EQ(page->SpeedEdit()->text(), QStringLiteral("2800"));
    });
    ASSERT_TRUE(shown);
    // The worker's lines are shown in batches: its last one comes with the next.
    const QString finished = QStringLiteral("========== 电机额定参数读取“完毕”! ==========");
    PumpUntil([&] { return Lines(2).value(Lines(2).size() - 1) == finished; });
    EXPECT_EQ(Lines(2).last(), finished);
    EXPECT_EQ(TabInFront(), 1);
    EXPECT_EQ(answerer->texts.size(), 1);
}

TEST_F(LinkLoss, DuringASingleScopeRecord)
{
    sim::ScopeSim scope(drive);
    Command(ID_CMD_OPEN_SCOPE);
    auto* view = frame->GetWorkView<CRVScopeView>();
    ASSERT_NE(view, nullptr);
    g_pPropCh1Enable->SetValue(true);
    g_pPropIndexStep->SetValue(QStringLiteral("1"));
    g_pPropProgressBar->SetValue(true);
    Command(ID_CMD_SCOPE_START);
    QPointer<QWidget> progress = view->ProgressDialog();
    ASSERT_FALSE(progress.isNull());
    Activate(progress);
    ASSERT_TRUE(PumpUntil([&scope] { return scope.DataCount() >= 20; }));
    PullTheCable(progress, [view] { return !view->IsAcquiring(); });

    ExpectSaidOnce({QStringLiteral("写串口失败!"), QStringLiteral("0x42指令读串口失败！")});
    ExpectOwnedBy(QStringLiteral("frame"));
    ExpectCleanEnd(progress);
    for (const QString& text : answerer->texts)
        EXPECT_TRUE(Lines(3).contains(text)) << text.toStdString();

    // Back on the line, a new record runs to its end.
    Reconnect();
    const int before = scope.DataCount();
    answerer->Follow(nullptr);
    Command(ID_CMD_SCOPE_START);
    view = frame->GetWorkView<CRVScopeView>();
    ASSERT_TRUE(PumpUntil([view] { return !view->IsAcquiring() && view->Record().Full().Value[0].size() == 2048; }));
    EXPECT_GE(scope.DataCount() - before, 2048);
    EXPECT_EQ(answerer->texts.size(), answerer->answered);
}

// ---- The pollers ---------------------------------------------------------------------------------

// The texts a poller's lost line may be said with: the failed read of the kind it waited for, or
// the failed write of the request going out as the cable went.
const QStringList kPollLoss{QStringLiteral("写串口失败!"), QStringLiteral("0x03指令读串口失败！"),
                            QStringLiteral("0x02指令读串口失败！"), QStringLiteral("0x01指令读串口失败！")};

class PollerLinkLoss : public LinkLoss {
protected:
    void SetUp() override
    {
        LinkLoss::SetUp();
        g_MonitorViewCreatePauseMs = 0;
        g_MonitorStartPauseMs = 0;
    }
    void TearDown() override
    {
        LinkLoss::TearDown();
        g_MonitorViewCreatePauseMs = 1500;
        g_MonitorStartPauseMs = 1000;
    }
};

// The monitor view: one box, the button back to "Start Refresh", the values marked as failed;
// after a reconnect the first press starts a new run.
TEST_F(PollerLinkLoss, DuringTheMonitorView)
{
    drive.SetRegister(0x1000, 1234);
    Command(ID_CMD_D_MONITOR);
    auto* view = frame->GetWorkView<CDataShowViewDlg>();
    ASSERT_NE(view, nullptr);
    QPushButton* refresh = Find(view, "refresh");
    refresh->click();
    ASSERT_TRUE(PumpUntil([view] { return view->ValueText(0) == QStringLiteral("1234"); }));
    PullTheCable(nullptr, [view] { return !view->IsWorkerRunning(); });

    ExpectSaidOnce(kPollLoss);
    EXPECT_TRUE(PumpUntil([refresh] { return refresh->text() == QStringLiteral("Start Refresh"); }));
    EXPECT_FALSE(view->IsRefreshing());
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(view->ValueText(row), CDataShowViewDlg::FailedValueText()) << row;

    Reconnect();
    drive.SetRegister(0x1000, 4321);
    refresh->click();
    EXPECT_EQ(refresh->text(), QStringLiteral("Stop Refresh"));
    ASSERT_TRUE(PumpUntil([view] { return view->ValueText(0) == QStringLiteral("4321"); }));
    refresh->click();
    EXPECT_TRUE(PumpUntil([view] { return !view->IsWorkerRunning(); }));
    EXPECT_EQ(answerer->texts.size(), 1) << answerer->texts.join('|').toStdString();
}

// The D-parameter monitor: one box, the dialog no longer monitoring, its value marked as failed;
// after a reconnect "开始监测" works again and "完成" closes it.
TEST_F(PollerLinkLoss, DuringTheDParameterMonitor)
{
    drive.SetRegister(0x1000, 777);
    const bool opened = RunWithModal<CRVDParaMonitor>([&] { EXPECT_TRUE(frame->OnCommand(32864)); },
                                                      [&](CRVDParaMonitor& dialog) {
        Find(&dialog, "start")->click();
        ASSERT_TRUE(PumpUntil([&] { return dialog.ValueText() == QStringLiteral("777"); }));
        PullTheCable(nullptr, [&] { return !dialog.IsWorkerRunning(); });
        ExpectSaidOnce(kPollLoss);
        EXPECT_FALSE(dialog.IsMonitoring());
        EXPECT_EQ(dialog.ValueText(), tools::FailedReadText());

        Reconnect();
        drive.SetRegister(0x1000, 778);
        Find(&dialog, "start")->click();
        ASSERT_TRUE(PumpUntil([&] { return dialog.ValueText() == QStringLiteral("778"); }));
        Find(&dialog, "pause")->click();
        ASSERT_TRUE(PumpUntil([&] { return !dialog.IsWorkerRunning(); }));
        Find(&dialog, "done")->click();
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(answerer->texts.size(), 1) << answerer->texts.join('|').toStdString();
    EXPECT_EQ(PortLeaseCount(), 0);
}

// The I/O monitor: one box, the lamps marked as failing, the dialog idle; a reconnect lights
// them again.
TEST_F(PollerLinkLoss, DuringTheIoMonitor)
{
    drive.SetInputs(0x81);
    const bool opened = RunWithModal<CRVIOMonitor>([&] { EXPECT_TRUE(frame->OnCommand(32786)); },
                                                   [&](CRVIOMonitor& dialog) {
        Find(&dialog, "start")->click();
        ASSERT_TRUE(PumpUntil([&] { return dialog.InputLit(0) && dialog.InputLit(7); }));
        PullTheCable(nullptr, [&] { return !dialog.IsWorkerRunning(); });
        ExpectSaidOnce(kPollLoss);
        EXPECT_FALSE(dialog.IsMonitoring());
        EXPECT_TRUE(dialog.InputsFailing() || dialog.OutputsFailing());

        Reconnect();
        drive.SetInputs(0x02);
        Find(&dialog, "start")->click();
        ASSERT_TRUE(PumpUntil([&] { return dialog.InputLit(1) && !dialog.InputLit(0) && !dialog.InputsFailing(); }));
        Find(&dialog, "pause")->click();
        ASSERT_TRUE(PumpUntil([&] { return !dialog.IsWorkerRunning(); }));
        Find(&dialog, "done")->click();
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(answerer->texts.size(), 1) << answerer->texts.join('|').toStdString();
}

// The position control view's read-all stops at the lost line: one box, no request after it.
TEST_F(PollerLinkLoss, DuringThePositionReadAll)
{
    ASSERT_TRUE(frame->SwitchView(IDV_POS_CTRL));
    auto* view = frame->GetWorkView<CPosCtrlView>();
    ASSERT_NE(view, nullptr);
    g_ReplyWaitBudgetMs = 300;
    view->OnReadAll();
    ASSERT_TRUE(RequestsCame(4));
    PullTheCable(nullptr, [view] { return !view->IsReading(); });
    ExpectSaidOnce({QStringLiteral("写串口失败!"), QStringLiteral("0x03指令读串口失败！")});
    // Reconnected, a read-all reads every field again.
    Reconnect();
    drive.SetRegister(tools::PosCtrlFields()[0].reg, 42);
    const size_t before = drive.Requests().size();
    view->OnReadAll();
    ASSERT_TRUE(PumpUntil([view] { return !view->IsReading(); }, 20000));
    EXPECT_GE(drive.Requests().size() - before, tools::PosCtrlFields().size());
    EXPECT_EQ(answerer->texts.size(), 1) << answerer->texts.join('|').toStdString();
}

} // namespace
