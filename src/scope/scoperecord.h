#pragma once
// What the scope view draws: the display lists, the full lists of the run, the ranges, zoom,
// restore and clear (GUI thread).
#include "scope/scopefilter.h"
#include "scope/scopehandover.h"
#include "scope/scopesettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Time (seconds) and value lists of the four channels; Time[i] and Value[i] always have equal
// length.
struct ScopeLists {
    std::vector<double> Time[4];
    std::vector<double> Value[4];

    void Clear();
    void ClearChannel(int ch);
    bool AllValuesEmpty() const;
    bool AllTimesEmpty() const;
    void Append(int ch, double t, double v)
    {
        Time[ch].push_back(t);
        Value[ch].push_back(v);
    }
};

// Points kept per channel in the full lists; when a list is full the oldest
// kScopeFullListDropChunk points are dropped at once (continuous runs of any length).
constexpr std::size_t kScopeFullListCap = std::size_t{1} << 20;
constexpr std::size_t kScopeFullListDropChunk = std::size_t{1} << 14;

// The record of one scope view: the display lists (what is drawn), the full lists of the run and
// the ranges. GUI thread only: drawing, zoom, analysis, the data window and waveform files read it
// there, the analysis dialog and the data window through a const reference to Display().
class CScopeRecord {
public:
    // A new run: lists cleared (display, full, the window being collected), extremes 0, X range
    // N × period and its saved copy when config has N, not zoomed.
    void Begin(const ScopeRunConfig& config);
    // Applies a batch of the current generation; returns true when the plot is to be drawn again.
    bool Apply(const ScopeBatch& batch);
    void SetGeneration(uint32_t generation) { m_generation = generation; }

    // "清空图像": the display lists are emptied, the full lists kept.
    void ClearImage();
    // Empties the display lists, the full lists and the window being collected.
    void ClearAllLists();
    // Zooms to t in [tA, tB] and the values between vA and vB: the X and Y ranges when any full
    // list holds points, and the display lists keep the points whose time lies in [tA, tB].
    void Zoom(double tA, double vA, double tB, double vB);
    // Back to the saved X range, the Y range of the visible channels' extremes and the full lists;
    // returns false (nothing changed) when no full list holds points.
    bool Restore();
    // After a settings change: when zoomed nothing; when all display values are empty false;
    // else the range over the channels that are sampled and shown, the Y rule. Returns true when
    // the plot is to be drawn again.
    bool AutoScale();

    // True for a continuous run's record: its extremes are those of the window being collected,
    // not of the window shown. False for a single-mode run and an imported record.
    bool IsContinuous() const { return m_continuous; }

    // What is drawn: the display lists.
    const ScopeLists& Display() const { return m_Display; }
    // The display lists for a writer outside this class; one that changes a channel other than by
    // appending at its end reports it with DisplayChanged.
    ScopeLists& EditDisplay() { return m_Display; }
    const ScopeLists& Full() const { return *m_Full; }
    // The full lists as they are now, for a reader on another thread: the record changes them
    // only after it took a copy of its own while such a reader holds them.
    std::shared_ptr<const ScopeLists> SharedFull() const { return m_Full; }
    // Replaces the whole record (waveform import): display and full lists take lists.
    void Load(const ScopeLists& lists);
    void AppendFull(int ch, double t, double v);
    // One point appended to a channel's display and full lists.
    void AddPoint(int ch, double t, double v);

    // Changes whenever a channel's display lists change other than by appending at the end, and
    // never comes back, except that while the display lists are the full lists or a start of them
    // (after a restore, an import, in a single-mode run) it is the full lists' own: lists drawn
    // before a zoom are known again after the restore.
    uint64_t DisplayRevision(int ch) const { return m_displayRevision[ch]; }
    // The display revision the full lists have once they are shown (a restore).
    uint64_t FullRevision(int ch) const { return 2 * m_fullRevision[ch]; }
    // The ranges a restore would set now: the saved X range, the Y rule over the visible channels'
    // extremes.
    struct Ranges {
        double xMin, xMax, yTop, yBottom;
    };
    Ranges RestoreRanges() const;
    // A writer that changed channel ch of EditDisplay() other than by appending reports it here.
    void DisplayChanged(int ch) { BumpRevision(ch); }

    void SetXRange(double min, double max);
    void SetSavedXRange(double min, double max);
    void SetYRange(double top, double bottom);

    // Ranges and extremes (names of the view's state).
    double m_XMin = 0.0;
    double m_XMax = kScopeDefaultXSpan;
    double m_XMinSaved = 0.0;
    double m_XMaxSaved = kScopeDefaultXSpan;
    double m_YTop = 1000.0;
    double m_YBottom = -1000.0;
    double m_RangeMax = 0.0;
    double m_RangeMin = 0.0;
    double m_ChannelMax[4] = {};
    double m_ChannelMin[4] = {};
    std::array<bool, 4> m_Enabled{};  // the channels sampled in the current run

private:
    void RangeOverVisible(bool enabledOnly);
    // The extremes over the visible channels (those sampled, with enabledOnly), first visible
    // channel first; false when none is visible.
    bool ExtremesOverVisible(bool enabledOnly, double& max, double& min) const;
    // Display revisions are odd and new, or the full lists' (even; it changes whenever the full
    // lists change other than by appending).
    void BumpRevision(int ch) { m_displayRevision[ch] = 2 * ++m_revisions + 1; }
    void FullChanged(int ch) { m_fullRevision[ch] = ++m_revisions; }
    void DisplayIsFull(int ch) { m_displayRevision[ch] = 2 * m_fullRevision[ch]; }
    // The full lists to change (a copy first while another thread reads them).
    ScopeLists& EditFull();

    ScopeLists m_Display;
    std::shared_ptr<ScopeLists> m_Full = std::make_shared<ScopeLists>();
    ScopeLists m_Window;  // continuous mode: the window being collected
    uint32_t m_generation = 0;
    bool m_continuous = false;
    uint64_t m_displayRevision[4] = {};
    uint64_t m_fullRevision[4] = {};
    uint64_t m_revisions = 0;
};

// 1 while the ranges are zoomed. GUI thread.
extern int g_ScopeZoomed;
// 1: a left-button drag in the plot draws a zoom rectangle ("显示放大"). GUI thread.
extern int g_ZoomMode;
// The cursor times X1 and X2 for the analysis dialog. GUI thread.
extern double g_CursorX1Value;
extern double g_CursorX2Value;

// Puts the globals declared here back to their start values: the zoom state and the cursor values.
void ResetScopeRecordGlobals();
