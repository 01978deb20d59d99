/*
 * Runs the oscilloscope view on the GUI thread around a handover, a processor and an acquisition
 * worker, each built from the one before. Sample sets reach the processor either from the worker's
 * thread or from OnScopeData; the processed batches wait in the handover until ApplyPendingBatches
 * applies them to the record, which then asks for a repaint limited to about one per 16 ms. Mouse
 * events and context-menu commands move cursors, zoom, clear, analyse and read or write waveform
 * files. After each paint and after a stop, PrepareRestore hands the full lists to the renderer
 * for reduction, but only while no run goes on. Curve flags, colours and cursor times are shared
 * with other code through globals.
 */
#include "scope/rvscopeview.h"

#include "platform/ui/filedialog.h"

#include "core/outputlog.h"
#include "core/programstate.h"
#include "link/linksession.h"
#include "core/paraeditorprogress.h"
#include "platform/ui/messagebox.h"
#include "scope/scopeacquisition.h"
#include "scope/scopetuning.h"
#include "scope/waveformfile.h"
#include "scope/rvscopeanalyze.h"
#include "link/linksettings.h"
#include "platform/handoff.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace {
// ScheduleRepaint compares the time since the last repaint with this: 10 ms after a repaint, the
// next one is put off by 6 ms.
constexpr int kRepaintIntervalMs = 16;  // at most about 60 repaints a second
// The test is strictly less than: a mouse 14 pixels from a line grabs it, 15 pixels does not.
constexpr int kGrabDistance = 15;       // a cursor line is grabbed within this many pixels
// A zoom drag whose width and height are both under 3 pixels is ignored by ApplyZoom.
constexpr int kClickSize = 3;           // a zoom rectangle smaller than this is a click
// While a run goes on, or the curves of a restore are being reduced, the view looks again this
// often.
constexpr int kPreparePollMs = 50;
// Scope views alive: a switch builds the new view before the old one goes (GUI thread).
int g_nLiveScopeViews = 0;
} // namespace

// The three members are built in this order because each takes the one before; the header declares
// them in the same order, so the shared pointers exist when m_acquisition is made.
CRVScopeView::CRVScopeView(QWidget* parent)
    : CView(parent), m_handover(std::make_shared<CScopeHandover>()),
      m_processor(std::make_shared<CScopeProcessor>(m_handover)),
      m_acquisition(std::make_unique<CScopeAcquisition>(m_processor))
{
    // Any other worker stops: the scope takes the port.
    LinkSession::Instance().StopExchanges();
    // The destructor clears g_ScopeViewActive only when this count falls to 0, so during a switch
    // the new view keeps the flag set when the old one goes.
    ++g_nLiveScopeViews;
    g_ScopeViewActive = 1;
    g_ScopeViewClosed = 0;
    g_ScopePointCount = 0;
    ClearProgressCount();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);

    // A saved colour that is invalid falls back to the channel's default; it goes to the global as
    // RGB and into m_runConfig, so MakeRunConfig later finds it as the previous value.
    const ScopeSettings settings = ReadScopeSettings();
    for (int ch = 0; ch < 4; ++ch) {
        const QColor color = settings.channel[ch].color.isValid() ? settings.channel[ch].color : DefaultChannelColor(ch);
        g_ChannelColor[ch] = color.rgb();
        m_runConfig.color[ch] = color;
    }
    // Only channel 1 is shown until a run or an import sets the flags.
    static const int initialVisible[4] = {1, 0, 0, 0};
    for (int ch = 0; ch < 4; ++ch)
        g_CurveVisible[ch] = initialVisible[ch];
    g_CursorOn = 0;
    g_ZoomMode = 0;
    g_ScopeZoomed = 0;
    // The record takes the processor's generation here, as BeginRecord does after every processor
    // reset.
    m_record.SetGeneration(m_processor->Generation());
    // The plot size is noted at construction so SyncPlotSize rescales cursors relative to it on
    // the first change.
    m_dPlotSize[0] = Layout().W;
    m_dPlotSize[1] = Layout().H;

    m_repaintTimer.setSingleShot(true);
    // Restarting the clock here lets the next ScheduleRepaint measure from this delayed repaint.
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] {
        m_sinceRepaint.restart();
        update();
    });
    m_prepareTimer.setSingleShot(true);
    connect(&m_prepareTimer, &QTimer::timeout, this, [this] { PrepareRestore(); });
    // Batches may be pushed on the acquisition thread: only post from there.
    m_handover->SetNotifier([this] {
        platform::HandOffScope handOff;
        QMetaObject::invokeMethod(this, [this] { ApplyPendingBatches(); }, Qt::QueuedConnection);
    });
    // "运行" is posted to the view itself, "停止" stops at once.
    connect(this, &CRVScopeView::commandRequested, this, [this](int id) {
        // Run is queued, so OnScopeStart runs after the menu handler has returned; stop is carried
        // out at once.
        if (id == ID_SCOPE_RUN)
            QMetaObject::invokeMethod(this, [this] { OnScopeStart(); }, Qt::QueuedConnection);
        else if (id == ID_SCOPE_STOP)
            OnScopeStop();
    });

    SelectOutputTab(2);
    OutputMessage(QStringLiteral("打开>>示波器......"), 3);
}

// ---- Running --------------------------------------------------------------------------------------

bool CRVScopeView::IsAcquiring() const { return m_acquisition->IsActive(); }

CParaEditorProgress* CRVScopeView::ProgressDialog() const { return m_pProgressDlg.data(); }

bool CRVScopeView::OnScopeStart()
{
    // Refused while the scope already holds the line, before any setting is read.
    if (LinkSession::Instance().Holds(LineUser::Scope)) {
        ui::ShowMessageBox(QStringLiteral("示波器正在进行数据收发！"));
        return false;
    }
    const ScopeSettings settings = ReadScopeSettings();
    const ScopeRunPlan plan =
        BuildScopeRunPlan(settings, g_StationNumber, g_TriggerLevel, g_RatedSpeed, g_RatedCurrent);
    // The rated-value messages are only shown here; the refusal for them comes after the link
    // checks below.
    if (plan.result == ScopeRunPlan::RatedSpeedZero)
        ui::ShowMessageBox(QStringLiteral("额定转速为0！"));
    else if (plan.result == ScopeRunPlan::RatedCurrentZero)
        ui::ShowMessageBox(QStringLiteral("额定电流为0！"));

    // Checks first: a refused start keeps the record.
    if (g_LinkType == 0 && g_SerialConnected != 1) {
        SelectOutputTab(0);
        OutputMessage(QStringLiteral("========== 串口连接有误，请检查线路和设置！=========="), 1);
        return false;
    }
    if (g_LinkType != 0) {
        if (g_EthernetConnected != 1) {
            SelectOutputTab(0);
            OutputMessage(QStringLiteral("========== 以太网连接有误，请检查线路和设置！=========="), 1);
        }
        return false;
    }
    // A plan that is not Ok, or has no channel, refuses the start without touching the record.
    if (plan.result != ScopeRunPlan::Ok || plan.channelCount < 1)
        return false;

    // The settings are copied with the mode the plan chose, so MakeRunConfig builds the
    // configuration for that mode, taking previous values from m_runConfig.
    ScopeSettings effective = settings;
    effective.mode = plan.mode;
    const ScopeRunConfig config = MakeRunConfig(effective, m_runConfig);
    g_TriggerLevel = plan.triggerLevel;
    // Without a step in the plan the global step is kept; a step with no point count keeps the
    // global point count.
    const int step = plan.indexStep.value_or(g_ScopeIndexStep.load());
    const int pointCount = PointCountForIndexStep(step).value_or(g_ScopePointCount.load());
    BeginRecord(config);

    ClearProgressCount();
    // The progress window is used only in mode 0 with the setting on.
    const bool progress = plan.mode == 0 && settings.progressBar;
    if (progress) {
        g_ScopeViewClosed = 0;
        StartProgress(QStringLiteral("示波器"), QStringLiteral("0x41指令发送初始配置帧......."), 2048);
    }
    // If the worker cannot start, the progress started above is ended before the message.
    if (!m_acquisition->Start(plan, pointCount)) {
        EndProgress();
        ui::ShowMessageBox(QStringLiteral("示波器收发线程创建出错！"));
        return false;
    }
    OutputMessage(QStringLiteral("-------- 端口号：%1，  站号：%2，  波特率：%3，  奇偶校验：无，  数据位：8，  停止位：1 --------")
                      .arg(g_ComPortNumber.load())
                      .arg(g_StationNumber.load())
                      .arg(g_BaudRate.load()),
                  3);
    OutputMessage(QStringLiteral("========== 示波器开始运行...... =========="), 3);
    SelectOutputTab(2);
    if (progress) {
        // Kept in a QPointer, so ProgressDialog returns null once the dialog has been destroyed.
        auto* dlg = new CParaEditorProgress(LinkSession::Instance().HeldFlag(LineUser::Scope), this);
        m_pProgressDlg = dlg;
        dlg->OnInitDialog();
    }
    return true;
}

void CRVScopeView::OnScopeStop()
{
    OutputMessage(QStringLiteral("========== 示波器停止运行...... =========="), 3);
    SelectOutputTab(2);
    // The worker is stopped before the line is released, so no exchange runs while the line
    // changes hands.
    m_acquisition->Stop();
    LinkSession::Instance().Release(LineUser::Scope);
    EndProgress();
    // The record is complete once the sets handed over are applied: the curves of its restore are
    // reduced from now on.
    ApplyPendingBatches();
    PrepareRestore();
}

void CRVScopeView::OnSendTuning()
{
    // A write that cannot go out says so.
    if (!LinkSession::Instance().Holds(LineUser::Scope) && g_LinkType == 0 && g_SerialConnected != 1) {
        SelectOutputTab(0);
        OutputMessage(QStringLiteral("========== 串口连接有误，请检查线路和设置！=========="), 1);
        return;
    }
    // With no line held and a link type other than 0, the frame is not sent and this is reported.
    if (!LinkSession::Instance().Holds(LineUser::Scope) && g_LinkType != 0) {
        SelectOutputTab(2);
        OutputMessage(QStringLiteral("在线调参帧未发送！"), 3);
        return;
    }
    SendOrQueueTuningFrame();
}

void CRVScopeView::StopWorkers() { m_acquisition->Stop(); }

CRVScopeView::~CRVScopeView()
{
    // The worker stops first, so no new batch is handed over while the view is torn down.
    m_acquisition->Stop();
    LinkSession::Instance().StopExchanges();
    g_ZoomChecked = 0;
    // A scope view that replaces this one keeps the scope marked as there.
    if (--g_nLiveScopeViews == 0)
        g_ScopeViewActive = 0;
    g_ScopeViewClosed = 1;
    // Waits for a notifier that is running; none runs afterwards.
    m_handover->SetNotifier({});
}

// ---- Samples --------------------------------------------------------------------------------------

void CRVScopeView::OnScopeData(const std::array<int16_t, 8>& samples, int count, int pointIndex)
{
    // The count is clamped to the array's 8 elements: 12 becomes 8 and −1 becomes 0, so the
    // processor never reads past the array. The batches are applied at once because this runs on
    // the GUI thread.
    m_processor->ProcessSet(samples.data(), std::clamp(count, 0, 8), pointIndex);
    ApplyPendingBatches();
}

void CRVScopeView::ApplyPendingBatches()
{
    bool redraw = false;
    for (const ScopeBatch& batch : m_handover->TakeAll())
        redraw = m_record.Apply(batch) || redraw;
    if (redraw)
        RedrawPlot();
}

void CRVScopeView::BeginRecord(const ScopeRunConfig& config)
{
    m_runConfig = config;
    for (int ch = 0; ch < 4; ++ch) {
        g_CurveVisible[ch] = config.visible[ch] ? 1 : 0;
        g_ChannelColor[ch] = (config.color[ch].isValid() ? config.color[ch] : DefaultChannelColor(ch)).rgb();
    }
    // Preparing stops before the processor and record are reset, so reduction of the old record's
    // curves does not continue into the new one.
    m_renderer.StopPreparing();  // of the record that goes
    m_processor->Reset(config);
    m_record.SetGeneration(m_processor->Generation());
    m_record.Begin(config);
    RedrawPlot();
}

// ---- Commands -------------------------------------------------------------------------------------

void CRVScopeView::OnAutoScale()
{
    if (m_record.AutoScale())
        RedrawPlot();
}

void CRVScopeView::RedrawPlot()
{
    UpdateCursorValues();
    ScheduleRepaint();
}

void CRVScopeView::ScheduleRepaint()
{
    if (m_repaintTimer.isActive())
        return;
    // An invalid clock counts as a full interval elapsed, so the first call paints at once.
    const qint64 since = m_sinceRepaint.isValid() ? m_sinceRepaint.elapsed() : kRepaintIntervalMs;
    if (since >= kRepaintIntervalMs) {
        m_sinceRepaint.restart();
        update();
    } else {
        // With a timer pending, calls return early above, so any number of calls in one interval
        // gives one repaint.
        m_repaintTimer.start(static_cast<int>(kRepaintIntervalMs - since));
    }
}

void CRVScopeView::UpdateCursorValues()
{
    // The plot size is synced first so cursor pixels are rescaled before they are mapped to
    // values.
    SyncPlotSize();
    // With the cursors hidden the values and the globals keep what they last held.
    if (!m_bCursorVisible)
        return;
    const ScopeMapping map = Mapping();
    const bool x = m_nCursorKind == 0 || m_nCursorKind == 2;
    const bool y = m_nCursorKind == 1 || m_nCursorKind == 2;
    if (x) {
        m_dCursorValue[0] = map.T(m_dCursorPixel[0]);
        m_dCursorValue[1] = map.T(m_dCursorPixel[1]);
        // The difference is X1 − X2: X1 at 2.0 s and X2 at 3.5 s give −1.5.
        m_dCursorValue[2] = m_dCursorValue[0] - m_dCursorValue[1];
    } else {
        m_dCursorValue[0] = m_dCursorValue[1] = m_dCursorValue[2] = 0.0;
    }
    // RVScopeAnalyze reads these two times; with Y cursors only they are both 0.
    g_CursorX1Value = m_dCursorValue[0];
    g_CursorX2Value = m_dCursorValue[1];
    if (y) {
        m_dCursorValue[3] = map.V(m_dCursorPixel[2]);
        m_dCursorValue[4] = map.V(m_dCursorPixel[3]);
        m_dCursorValue[5] = m_dCursorValue[3] - m_dCursorValue[4];
    } else {
        m_dCursorValue[3] = m_dCursorValue[4] = m_dCursorValue[5] = 0.0;
    }
}

void CRVScopeView::OnCursorOn(int kind)
{
    if (kind < 0 || kind > 2)
        return;
    // Kinds outside 0 to 2 were turned away above, so the cast keeps the value.
    m_nCursorKind = static_cast<int16_t>(kind);
    SyncPlotSize();
    const ScopeLayout l = Layout();
    if (kind == 0 || kind == 2) {
        // Lines go at the thirds of the plot: with left 60 and width 600, X1 at 260 and X2 at 460.
        m_dCursorPixel[0] = l.left + l.W / 3.0;
        m_dCursorPixel[1] = l.left + 2.0 * l.W / 3.0;
    }
    if (kind == 1 || kind == 2) {
        m_dCursorPixel[2] = l.top + l.H / 3.0;
        m_dCursorPixel[3] = l.top + 2.0 * l.H / 3.0;
    }
    m_bCursorVisible = 1;
    RedrawPlot();
}

void CRVScopeView::OnCursorOff()
{
    m_bCursorVisible = 0;
    // Clearing the drag flags ends any drag in progress, so a hidden line cannot move.
    std::fill(std::begin(m_bDrag), std::end(m_bDrag), 0);
    RedrawPlot();
}

void CRVScopeView::OnCursorCommand()
{
    // The toggle's result is carried out by a queued call, after the menu handler returns.
    const ScopeCursorToggle toggle = ToggleScopeCursor(ReadScopeSettings().cursorSelect);
    if (toggle.on)
        QMetaObject::invokeMethod(this, [this, kind = toggle.kind] { OnCursorOn(kind); }, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(this, [this] { OnCursorOff(); }, Qt::QueuedConnection);
}

void CRVScopeView::OnZoomRestore()
{
    if (m_record.Restore())
        RedrawPlot();
}

void CRVScopeView::OnClearImage()
{
    m_record.ClearImage();
    RedrawPlot();
}

void CRVScopeView::OnContextCommand(int id)
{
    switch (id) {
    // Cursor and clear-image are handled without a signal; analyse, import and export announce
    // themselves first, then run here.
    case ID_SCOPE_CURSOR: OnCursorCommand(); break;
    case ID_SCOPE_CLEAR_IMAGE: OnClearImage(); break;
    case ID_SCOPE_ANALYZE:
        emit commandRequested(id);
        OnAnalyzeCommand();
        break;
    case ID_SCOPE_IMPORT:
        emit commandRequested(id);
        OnImportCommand();
        break;
    case ID_SCOPE_EXPORT:
        emit commandRequested(id);
        OnExportCommand();
        break;
    // Everything else, run and stop included, only goes out by the signal, which the constructor
    // connects for run and stop.
    default: emit commandRequested(id); break;
    }
}

// ---- Waveform files -------------------------------------------------------------------------------

namespace {

// The file dialog for waveform files; an empty text on cancel.
QString ChooseWaveformFile(QWidget* owner, bool save)
{
    ui::FileDialogRequest request;
    request.kind = save ? ui::FileDialogKind::Save : ui::FileDialogKind::Open;
    request.owner = owner;
    request.folder = g_WorkingFolder;
    request.filter = QStringLiteral("Work Files (*.dat)");
    request.defaultSuffix = QStringLiteral("dat");
    // A cancelled dialog gives an empty text, which each caller checks with isEmpty.
    return ui::RunFileDialog(request).value_or(QString());
}

} // namespace

void CRVScopeView::OnAnalyzeCommand()
{
    // Made with new and owned by the view: should the view go while it is open (a view switch
    // asked for before), the dialog that reads the view's record goes with it.
    ui::ExecDialog(new RVScopeAnalyze(m_record.Display(), this));
}

void CRVScopeView::OnExportCommand()
{
    const QString path = ChooseWaveformFile(this, true);
    if (path.isEmpty())
        return;
    m_strExportPath = path;
    ExportWaveform();
}

void CRVScopeView::OnImportCommand()
{
    // The same check is made again in ImportWaveform, which may be called on its own.
    if (LinkSession::Instance().Holds(LineUser::Scope) || IsAcquiring()) {
        ui::ShowMessageBox(this, QStringLiteral("示波器正在进行数据收发！"), ui::BoxIcon::Warning);
        return;
    }
    const QString path = ChooseWaveformFile(this, false);
    if (path.isEmpty())
        return;
    m_strImportPath = path;
    ImportWaveform();
}

bool CRVScopeView::ExportWaveform()
{
    // The display lists and current ranges are written; a continuous record takes its extremes
    // from the points, any other the recorded channel extremes.
    const WaveformRecord record =
        WaveformFromDisplay(m_record.Display(), m_record.m_XMin, m_record.m_XMax, m_record.m_ChannelMax,
                            m_record.m_ChannelMin,
                            m_record.IsContinuous() ? WaveformExtremes::OfPoints : WaveformExtremes::Recorded);
    const std::string text = FormatWaveform(record, RandomWaveformCheck());
    // An empty text means there is nothing to write, and no file is opened.
    if (text.empty()) {
        ui::ShowMessageBox(this, QStringLiteral("示波器没有可导出的数据！"), ui::BoxIcon::Warning);
        return false;
    }
    QString message;
    if (!SaveWaveformFile(m_strExportPath, text, &message)) {
        ui::ShowMessageBox(this, message, ui::BoxIcon::Warning);
        return false;
    }
    ui::ShowMessageBox(this, WaveformSavedText(), ui::BoxIcon::Information);
    return true;
}

bool CRVScopeView::ImportWaveform()
{
    if (LinkSession::Instance().Holds(LineUser::Scope) || IsAcquiring()) {
        ui::ShowMessageBox(this, QStringLiteral("示波器正在进行数据收发！"), ui::BoxIcon::Warning);
        return false;
    }
    WaveformRecord file;
    QString message;
    if (!LoadWaveformFile(m_strImportPath, file, &message)) {
        ui::ShowMessageBox(this, message, ui::BoxIcon::Warning);
        return false;
    }
    // Nothing from the file is applied until the whole file has loaded above.
    LinkSession::Instance().SetScopeChannelCount(file.ChannelCount());
    g_ScopeZoomed = 0;
    m_record.Load(file.lists);
    // The X range and its saved copy are set alike, so a later restore goes back to the file's
    // range.
    m_record.SetXRange(file.xMin, file.xMax);
    m_record.SetSavedXRange(file.xMin, file.xMax);
    // The overall range is taken over present channels only, the first one setting it: channel 1
    // at 5 and −2 with channel 3 at 8 and 1 give 8 and −2. With no channel present the previous
    // range stays.
    bool first = true;
    for (int ch = 0; ch < 4; ++ch) {
        g_CurveVisible[ch] = file.present[ch] ? 1 : 0;
        m_record.m_Enabled[ch] = file.present[ch];
        m_record.m_ChannelMax[ch] = file.present[ch] ? file.max[ch] : 0.0;
        m_record.m_ChannelMin[ch] = file.present[ch] ? file.min[ch] : 0.0;
        if (!file.present[ch])
            continue;
        m_record.m_RangeMax = first ? file.max[ch] : std::max(m_record.m_RangeMax, file.max[ch]);
        m_record.m_RangeMin = first ? file.min[ch] : std::min(m_record.m_RangeMin, file.min[ch]);
        first = false;
    }
    const ScopeYRange y = YRangeRule(m_record.m_RangeMax, m_record.m_RangeMin, false);
    m_record.SetYRange(y.top, y.bottom);
    RedrawPlot();
    return true;
}

QMenu* CRVScopeView::ContextMenu()
{
    // The menu is built once and parented to the view, which deletes it with itself.
    if (m_pContextMenu)
        return m_pContextMenu;
    m_pContextMenu = new QMenu(this);
    struct Entry {
        int id;
        const char* text;
    };
    static const Entry entries[] = {
        {ID_SCOPE_CURSOR, "光标"},       {ID_SCOPE_ANALYZE, "数据分析"}, {ID_SCOPE_SHOW_DATA, "显示数据"},
        {ID_SCOPE_IMPORT, "导入数据"},   {ID_SCOPE_EXPORT, "导出数据"},  {ID_SCOPE_CLEAR_IMAGE, "清空图像"},
        {ID_SCOPE_RUN, "运行"},          {ID_SCOPE_STOP, "停止"},
    };
    for (const Entry& e : entries) {
        QAction* action = m_pContextMenu->addAction(QString::fromUtf8(e.text));
        // The id is copied into each lambda, so each action routes its own command.
        const int id = e.id;
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { OnContextCommand(id); });
    }
    return m_pContextMenu;
}

// ---- Geometry -------------------------------------------------------------------------------------

ScopeLayout CRVScopeView::Layout() const { return ScopeLayout::For(size()); }

ScopeMapping CRVScopeView::Mapping() const
{
    return ScopeMapping(Layout(), m_record.m_XMin, m_record.m_XMax, m_record.m_YTop, m_record.m_YBottom);
}

QPoint CRVScopeView::ClampIntoPlot(QPoint p) const
{
    const ScopeLayout l = Layout();
    // std::max keeps the upper bound at least the lower one when the plot is squeezed, since
    // std::clamp requires that.
    return QPoint(std::clamp(p.x(), l.left, std::max(l.left, l.right)), std::clamp(p.y(), l.top, std::max(l.top, l.bottom)));
}

ScopePlotFrame CRVScopeView::Frame() const
{
    ScopePlotFrame f;
    f.size = size();
    f.xMin = m_record.m_XMin;
    f.xMax = m_record.m_XMax;
    f.yTop = m_record.m_YTop;
    f.yBottom = m_record.m_YBottom;
    // The frame points at the display lists; PrepareRestore swaps in the full lists and restore
    // ranges.
    f.lists = &m_record.Display();
    for (int ch = 0; ch < 4; ++ch) {
        f.revision[ch] = m_record.DisplayRevision(ch);
        f.visible[ch] = g_CurveVisible[ch].load() == 1;
        f.color[ch] = QColor::fromRgb(g_ChannelColor[ch]);
    }
    f.cursorsVisible = m_bCursorVisible != 0;
    f.cursorKind = m_nCursorKind;
    std::copy(std::begin(m_dCursorPixel), std::end(m_dCursorPixel), f.cursorPixel.begin());
    std::copy(std::begin(m_dCursorValue), std::end(m_dCursorValue), f.cursorValue.begin());
    // The zoom rectangle is drawn only while the left button is down in zoom mode.
    f.zoomRect = g_ZoomMode == 1 && m_bButtonDown;
    f.zoomStart = m_ptZoomStart;
    f.zoomEnd = m_ptZoomEnd;
    return f;
}

// ---- Painting -------------------------------------------------------------------------------------

QImage CRVScopeView::RenderImage()
{
    UpdateCursorValues();
    // Drawn like a repaint, but into an image filled black first.
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    m_renderer.Render(painter, Frame());
    return image;
}

void CRVScopeView::paintEvent(QPaintEvent*)
{
    UpdateCursorValues();
    {
        QPainter painter(this);
        m_renderer.Render(painter, Frame());
    }
    // A zero timeout runs PrepareRestore after the paint returns; a pending timer is not started
    // again, so at most one call waits.
    if (!m_prepareTimer.isActive())
        m_prepareTimer.start(0);
}

void CRVScopeView::PrepareRestore()
{
    // While a run goes on the ranges of its restore change with every set: its curves are
    // reduced once it stopped, on the renderer's threads (the view only looks now and then).
    if (IsAcquiring() || LinkSession::Instance().Holds(LineUser::Scope)) {
        // Checked again every 50 ms until the run has ended and the line is released.
        m_prepareTimer.start(kPreparePollMs);
        return;
    }
    if (m_handover->PendingCount() > 0 || m_record.Full().AllTimesEmpty())
        return;  // the record is not complete yet (a paint follows the sets) or there is none
    const CScopeRecord::Ranges r = m_record.RestoreRanges();
    ScopePlotFrame f = Frame();
    // A copy of the view's frame with the full lists, the restore ranges and the full revisions,
    // so the renderer reduces what a restore would show.
    f.lists = &m_record.Full();
    f.xMin = r.xMin;
    f.xMax = r.xMax;
    f.yTop = r.yTop;
    f.yBottom = r.yBottom;
    for (int ch = 0; ch < 4; ++ch)
        f.revision[ch] = m_record.FullRevision(ch);
    // True while reduction goes on; the poll then comes back until the curves are taken over.
    if (m_renderer.PrepareKept(f, m_record.SharedFull()))
        m_prepareTimer.start(kPreparePollMs);  // the curves are taken over once reduced
}

void CRVScopeView::resizeEvent(QResizeEvent* event)
{
    // The base class handles the event first; cursors are then rescaled and their values mapped
    // for the new size.
    CView::resizeEvent(event);
    SyncPlotSize();
    UpdateCursorValues();
}

void CRVScopeView::SyncPlotSize()
{
    // The cursors keep their place relative to the plot when its size changed (also for a view
    // resized while hidden, which gets its resize event only when shown).
    // A plot squeezed to nothing keeps the positions for when it comes back.
    const ScopeLayout l = Layout();
    // A width going from 600 to 300 moves a cursor 200 pixels right of the margin to 100; a width
    // of 0 leaves the positions and stored size alone.
    if (l.W > 0) {
        if (m_dPlotSize[0] > 0 && l.W != m_dPlotSize[0])
            for (int i = 0; i < 2; ++i)
                m_dCursorPixel[i] = l.W * (m_dCursorPixel[i] - kScopeMarginLeft) / m_dPlotSize[0] + kScopeMarginLeft;
        m_dPlotSize[0] = l.W;
    }
    if (l.H > 0) {
        if (m_dPlotSize[1] > 0 && l.H != m_dPlotSize[1])
            for (int i = 2; i < 4; ++i)
                m_dCursorPixel[i] = l.H * (m_dCursorPixel[i] - kScopeMarginTop) / m_dPlotSize[1] + kScopeMarginTop;
        m_dPlotSize[1] = l.H;
    }
}

// ---- Mouse ----------------------------------------------------------------------------------------

void CRVScopeView::mousePressEvent(QMouseEvent* event)
{
    SyncPlotSize();
    if (event->button() != Qt::LeftButton) {
        CView::mousePressEvent(event);
        return;
    }
    // A second left press while one is down is ignored until the release.
    if (m_bButtonDown)
        return;
    m_bButtonDown = 1;
    if (g_ZoomMode == 1) {
        // A press without a move is a click: the rectangle starts empty.
        m_ptZoomStart = ClampIntoPlot(event->position().toPoint());
        m_ptZoomEnd = m_ptZoomStart;
    }
}

void CRVScopeView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bButtonDown)
        return;
    const QPoint pos = event->position().toPoint();
    const int x = pos.x();
    const int y = pos.y();
    const ScopeLayout l = Layout();
    // A dragged line moves only while the mouse is inside the plot; outside it stays where it last
    // was.
    for (int i = 2; i < 4; ++i) {
        if (m_bDrag[i] && y >= l.top && y <= l.bottom) {
            m_dCursorPixel[i] = y;
            RedrawPlot();
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (m_bDrag[i] && x >= l.left && x <= l.right) {
            m_dCursorPixel[i] = x;
            RedrawPlot();
        }
    }
    const bool anyDragged = std::any_of(std::begin(m_bDrag), std::end(m_bDrag), [](int d) { return d != 0; });
    // Lines are grabbed only by a move with the button down, in normal mode, and with nothing
    // dragged yet; the else-if chain grabs one line per move.
    if (m_bCursorVisible && g_ZoomMode == 0 && !anyDragged) {
        // Only the lines that are shown can be grabbed; Y before X.
        const bool xShown = m_nCursorKind == 0 || m_nCursorKind == 2;
        const bool yShown = m_nCursorKind == 1 || m_nCursorKind == 2;
        if (yShown && std::fabs(y - m_dCursorPixel[2]) < kGrabDistance)
            m_bDrag[2] = 1;
        else if (yShown && std::fabs(y - m_dCursorPixel[3]) < kGrabDistance)
            m_bDrag[3] = 1;
        else if (xShown && std::fabs(x - m_dCursorPixel[0]) < kGrabDistance)
            m_bDrag[0] = 1;
        else if (xShown && std::fabs(x - m_dCursorPixel[1]) < kGrabDistance)
            m_bDrag[1] = 1;
    }
    if (g_ZoomMode == 1) {
        m_ptZoomEnd = ClampIntoPlot(pos);
        RedrawPlot();
    }
}

void CRVScopeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // The menu opens on release of the right button, not on its press.
        ContextMenu()->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        CView::mouseReleaseEvent(event);
        return;
    }
    // Releasing ends every drag; in zoom mode the rectangle is applied and the plot redrawn.
    m_bButtonDown = 0;
    std::fill(std::begin(m_bDrag), std::end(m_bDrag), 0);
    if (g_ZoomMode == 1) {
        ApplyZoom();
        RedrawPlot();
    }
}

void CRVScopeView::ApplyZoom()
{
    const int dx = m_ptZoomEnd.x() - m_ptZoomStart.x();
    const int dy = m_ptZoomEnd.y() - m_ptZoomStart.y();
    // Both sides under 3 pixels make a click, which leaves the ranges alone.
    if (std::abs(dx) < kClickSize && std::abs(dy) < kClickSize)
        return;
    const ScopeMapping map = Mapping();
    const double tA = map.T(m_ptZoomStart.x());
    const double vA = map.V(m_ptZoomStart.y());
    const double tB = map.T(m_ptZoomEnd.x());
    const double vB = map.V(m_ptZoomEnd.y());
    // A drag right to left means later to earlier time, and restores the whole record instead of
    // zooming.
    if (tA > tB) {
        OnZoomRestore();
        return;
    }
    // A rectangle without width or height would give a range that cannot be drawn.
    if (dx < kClickSize || std::abs(dy) < kClickSize)
        return;
    // Only here do the ranges change, to the times and values of both corners.
    m_record.Zoom(tA, vA, tB, vB);
}
