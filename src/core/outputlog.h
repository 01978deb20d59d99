#pragma once
// The output log: lines for the three tabs of the output window (1 "通讯状态" link and monitors,
// 2 "参数编辑器" parameter editor, 3 "示波器" oscilloscope), queued from any thread and handed to
// the GUI thread's sink, the output window.
#include <QString>
#include <functional>
#include <vector>

// What the output window offers the log. GUI thread.
class IOutputSink {
public:
    virtual ~IOutputSink() = default;
    // Takes the queued operations (TakePendingOutput) and shows them; the sink may hold them back a
    // while to show those that follow with them. Called for what a worker thread queued.
    virtual void FlushPending() = 0;
    // Takes the queued operations and shows them now. Called for what the GUI thread queued: it
    // comes from what the engineer just did.
    virtual void FlushNow() = 0;
    // Brings tab index 0..2 to the front.
    virtual void SetActiveTab(int index) = 0;
};

// Installs the sink that shows the queued lines; nullptr removes it. GUI thread.
void SetOutputSink(IOutputSink* sink);
IOutputSink* CurrentOutputSink();
// Removes sink when it is the one installed (its destructor calls it).
void ResetOutputSink(IOutputSink* sink);

// A queued operation on one tab: a line to append, or an empty-the-list request.
struct PendingOutput {
    int nTab;
    bool clear;
    QString text;
};
// The operations queued since the last call, in order. The sink calls it.
std::vector<PendingOutput> TakePendingOutput();

// Appends strText as a new last line to output tab nTab (1, 2 or 3) and scrolls that tab to its
// end. Any other nTab does nothing. Callable from any thread; never blocks a worker. A line of the
// GUI thread is shown at once; a worker's lines may be shown a little later, several together.
void OutputMessage(QString strText, int nTab);
// Brings output tab index 0..2 to the front; callable from any thread.
void SelectOutputTab(int index);
// Empties output tab nTab (1, 2 or 3); callable from any thread, ordered with OutputMessage.
void ClearOutputTab(int nTab);

// Sees every OutputMessage call on the calling thread (tests); an empty function removes it.
using OutputObserver = std::function<void(int nTab, const QString& text)>;
OutputObserver SetOutputObserver(OutputObserver observer);
