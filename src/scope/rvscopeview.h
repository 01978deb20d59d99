#pragma once
// The oscilloscope (view id 353): the record drawn on a dark plot with grid, labels and legend,
// two pairs of measuring cursors, rectangle zoom and its restore, "清空图像" and the context menu.
//
// Samples reach it in one of two ways, both ending in CScopeProcessor::ProcessSet:
// - the acquisition worker calls Processor()->ProcessSet on its own thread (for instance from the
//   link's scope data sink); the processed batches are handed over without waiting and applied
//   on the GUI thread;
// - the work-view hub calls OnScopeData on the GUI thread.
// The view repaints at most about 60 times a second, however fast batches come.
#include "core/view.h"
#include "scope/scopedata.h"
#include "scope/scopeplot.h"
#include "scope/scopesettings.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>

class QMenu;
class CParaEditorProgress;
class CScopeAcquisition;

class CRVScopeView : public CView {
    Q_OBJECT
public:
    // Context-menu commands.
    static constexpr int ID_SCOPE_SHOW_DATA = 32843;
    static constexpr int ID_SCOPE_CURSOR = 32846;
    static constexpr int ID_SCOPE_ANALYZE = 32849;
    static constexpr int ID_SCOPE_CLEAR_IMAGE = 32852;
    static constexpr int ID_SCOPE_IMPORT = 32854;
    static constexpr int ID_SCOPE_EXPORT = 32835;
    static constexpr int ID_SCOPE_RUN = 32856;
    static constexpr int ID_SCOPE_STOP = 32858;

    explicit CRVScopeView(QWidget* parent = nullptr);
    ~CRVScopeView() override;

    // One sample set from the drive: count 4 (single mode) or 8 (continuous mode) samples;
    // pointIndex: the point index before it advanced. Called on the GUI thread by the work-view hub.
    virtual void OnScopeData(const std::array<int16_t, 8>& samples, int count, int pointIndex);

    // ---- For the acquisition ----
    // The processor that takes the run's sample sets on any one thread at a time.
    std::shared_ptr<CScopeProcessor> Processor() const { return m_processor; }
    // What a start does to the record, called on the GUI thread when a run really starts (after the
    // checks that may refuse it): curve flags and colours of config, processor reset, lists
    // cleared, X range N × period (and its saved copy) when config has N.
    void BeginRecord(const ScopeRunConfig& config);
    // The configuration of the last BeginRecord (for MakeRunConfig's "previous" values).
    const ScopeRunConfig& RunConfig() const { return m_runConfig; }
    // Applies the batches handed over so far (also posted to itself whenever batches arrive).
    void ApplyPendingBatches();

    // ---- Running ----
    // "示波器运行" and the context menu's "运行" (posted to the view itself): refused while the scope
    // runs; the link, the channels and the rated values are checked before the record is touched;
    // then the record begins, the worker starts, the lines go to the output window and, in single
    // mode with "进度条", the progress window opens. True when a run started.
    bool OnScopeStart();
    // "暂停示波器" and the context menu's "停止": the line, then the worker is stopped and joined.
    void OnScopeStop();
    // The settings pane built a tuning frame: sent now while idle, else by the running worker.
    void OnSendTuning();
    // Stops the worker and joins it (view switch, frame destruction).
    void StopWorkers() override;
    // True while the worker thread of a run has not ended.
    bool IsAcquiring() const;
    CParaEditorProgress* ProgressDialog() const;

    // ---- Commands ----
    // Settings changed: the Y range over the channels sampled and shown, then a redraw.
    void OnAutoScale();
    // The plot is drawn again (cursor values follow the current ranges at once; the repaint is
    // coalesced to about 60 per second).
    void RedrawPlot();
    // Cursors on with kind 0 (X), 1 (Y) or 2 (both); any other kind does nothing.
    void OnCursorOn(int kind);
    void OnCursorOff();
    // The context menu's "光标": toggles g_CursorOn; on reads "选择光标" into g_CursorKind. The
    // on or off follows as a posted call.
    void OnCursorCommand();
    // Back from a zoom to the whole record ("显示复原").
    void OnZoomRestore();
    // "清空图像": empties the display lists; the full lists stay for a restore.
    void OnClearImage();
    // Routes a context-menu command: "光标", "清空图像", "数据分析", "导入数据" and "导出数据"
    // here, the others to commandRequested.
    void OnContextCommand(int id);

    // "数据分析": the analysis dialog between the cursor times, modal.
    void OnAnalyzeCommand();

    // ---- Waveform files ----
    // "导出数据"/"导出波形": a save dialog (*.dat) in the working folder, then ExportWaveform.
    void OnExportCommand();
    // "导入数据"/"导入波形": refused while the scope runs; an open dialog, then ImportWaveform.
    void OnImportCommand();
    // Writes what the view shows to m_strExportPath; says so when there is nothing to write or the
    // file cannot be written. True when the file was written.
    bool ExportWaveform();
    // Reads m_strImportPath; the record, the curves shown and the ranges change only when the
    // whole file was read. True when the record was replaced.
    bool ImportWaveform();
    QString m_strExportPath;
    QString m_strImportPath;

    // Appending one point (time, value) to a channel's display and full lists, and emptying all of
    // them (waveform import).
    void AddPointCh1(double t, double v) { m_record.AddPoint(0, t, v); }
    void AddPointCh2(double t, double v) { m_record.AddPoint(1, t, v); }
    void AddPointCh3(double t, double v) { m_record.AddPoint(2, t, v); }
    void AddPointCh4(double t, double v) { m_record.AddPoint(3, t, v); }
    void ClearAllLists() { m_record.ClearAllLists(); }

    // ---- State ----
    CScopeRecord& Record() { return m_record; }
    const CScopeRecord& Record() const { return m_record; }
    bool IsCursorVisible() const { return m_bCursorVisible != 0; }
    int CursorKind() const { return m_nCursorKind; }
    // Pixel positions X1, X2 (x) and Y1, Y2 (y); values X1, X2, X1−X2, Y1, Y2, Y1−Y2.
    double CursorPixel(int i) const { return m_dCursorPixel[i]; }
    double CursorValue(int i) const { return m_dCursorValue[i]; }
    QMenu* ContextMenu();

    // The picture as a repaint draws it now.
    QImage RenderImage();
    // True while the curves of a restore to come are being reduced on the renderer's threads:
    // from the end of a run (or a paint while none goes on) when the full lists are not what is
    // shown (a continuous run's windows, a zoom, a cleared image).
    bool PreparingRestore() const { return m_renderer.PreparingKept(); }
    CScopePlotRenderer& Renderer() { return m_renderer; }

signals:
    // A context-menu command ("显示数据", "数据分析", "导入数据", "导出数据"); "运行" and "停止" are announced too and the view carries them out itself,
    // and so it does with "导入数据" and "导出数据".
    void commandRequested(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ScopeLayout Layout() const;
    ScopeMapping Mapping() const;
    ScopePlotFrame Frame() const;
    void UpdateCursorValues();
    void ApplyZoom();
    QPoint ClampIntoPlot(QPoint p) const;
    void ScheduleRepaint();
    void SyncPlotSize();
    // Starts reducing the curves of a restore once no run goes on (looked for again later while
    // one does), and takes them over once reduced.
    void PrepareRestore();

    std::shared_ptr<CScopeHandover> m_handover;
    std::shared_ptr<CScopeProcessor> m_processor;
    CScopeRecord m_record;
    ScopeRunConfig m_runConfig;
    CScopePlotRenderer m_renderer;

    int m_bCursorVisible = 0;
    int16_t m_nCursorKind = 0;
    double m_dCursorPixel[4] = {};
    double m_dCursorValue[6] = {};
    int m_bDrag[4] = {};
    int m_bButtonDown = 0;
    double m_dPlotSize[2] = {};
    QPoint m_ptZoomStart;
    QPoint m_ptZoomEnd;

    QTimer m_repaintTimer;
    QTimer m_prepareTimer;
    QElapsedTimer m_sinceRepaint;
    QMenu* m_pContextMenu = nullptr;

    std::unique_ptr<CScopeAcquisition> m_acquisition;
    QPointer<CParaEditorProgress> m_pProgressDlg;
};
