// The curves of a restore reduced ahead on threads of the renderer's own, kept for the picture
// that draws them.
#include "scope/scopeplot.h"
#include "platform/cpu.h"
#include "scope/scopetexts.h"  // the renderer's texts and legend plan, made and destroyed here

#include <algorithm>
#include <thread>
#include <utility>

struct CScopePlotRenderer::Preparation {
    Preparation(const ScopePlotFrame& f, std::shared_ptr<const ScopeLists> shared, const Key& k, const ScopeLayout& l,
                const ScopeMapping& m)
        : frame(f), lists(std::move(shared)), key(k), layout(l), map(m)
    {
        frame.lists = lists.get();
    }
    ScopePlotFrame frame;
    std::shared_ptr<const ScopeLists> lists;  // frame.lists; the record changes only a copy of its own
    Key key;
    ScopeLayout layout;
    ScopeMapping map;
    std::array<bool, 4> wanted{};
    Curve curves[4];
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread thread;  // last: joined before the rest goes
};

// Made and destroyed here, where a Preparation is complete; one that runs is stopped.
CScopePlotRenderer::CScopePlotRenderer() = default;
CScopePlotRenderer::~CScopePlotRenderer() { StopPreparing(); }

bool CScopePlotRenderer::PrepareKept(const ScopePlotFrame& frame, std::shared_ptr<const ScopeLists> lists)
{
    SettlePreparation(nullptr, nullptr);  // a finished one hands its curves over
    if (frame.size.isEmpty() || !lists)
        return false;
    const ScopeLayout layout = ScopeLayout::For(frame.size);
    if (layout.W <= 0 || layout.H <= 0)
        return false;
    const ScopeMapping map(layout, frame.xMin, frame.xMax, frame.yTop, frame.yBottom);
    const Key key{frame.size, map.XMin(), map.XMax(), map.YTop(), map.YBottom()};
    ScopePlotFrame f = frame;
    f.lists = lists.get();
    std::array<bool, 4> wanted{};
    for (int ch = 0; ch < 4; ++ch) {
        const std::size_t n = std::min(f.lists->Time[ch].size(), f.lists->Value[ch].size());
        // Short lists are soon reduced; lists the picture shows now need no other curve.
        if (!f.visible[ch] || n < kKeptPoints || Continues(m_curve[ch], ch, f, key, layout))
            continue;
        wanted[ch] = !Continues(m_kept[ch], ch, f, key, layout) || m_kept[ch].consumed < n;
    }
    if (m_preparation) {
        const Preparation& p = *m_preparation;
        if (p.lists == lists && p.key == key && p.frame.revision == f.revision && p.wanted == wanted)
            return true;  // running (a finished one was settled above)
        StopPreparing();
    }
    if (std::find(wanted.begin(), wanted.end(), true) == wanted.end())
        return false;
    m_preparation = std::make_unique<Preparation>(f, std::move(lists), key, layout, map);
    Preparation& p = *m_preparation;
    p.wanted = wanted;
    for (int ch = 0; ch < 4; ++ch) {
        if (!wanted[ch])
            continue;
        if (Continues(m_kept[ch], ch, f, key, layout)) {
            p.curves[ch] = m_kept[ch];  // the rest of lists that grew
        } else {
            // The kept curve is replaced once the reduction is done: its buffers serve it (fresh
            // memory costs a page fault every few kilobytes, on some machines dearly).
            p.curves[ch] = std::exchange(m_kept[ch], Curve{});
            StartCurve(p.curves[ch], ch, p.frame, key, layout);
        }
    }
    p.thread = std::thread([this, &p] { RunPreparation(p); });
    return true;
}

bool CScopePlotRenderer::PreparingKept() const
{
    return m_preparation && !m_preparation->done.load(std::memory_order_acquire);
}

void CScopePlotRenderer::StopPreparing()
{
    if (!m_preparation)
        return;
    m_preparation->stop = true;
    if (m_preparation->thread.joinable())
        m_preparation->thread.join();
    m_preparation.reset();
}

void CScopePlotRenderer::RunPreparation(Preparation& p)
{
    // The channels side by side on a thread a usable core; each takes its points a slice at a
    // time, as a picture would take them when they were appended.
    std::vector<int> channels;
    for (int ch = 0; ch < 4; ++ch)
        if (p.wanted[ch])
            channels.push_back(ch);
    // The pool's helpers are kept from one restore to the next: a thread that ran before wakes on
    // an idle core at once, where a new one often starts beside the thread that made it.
    static CScopeTaskPool pool(std::max(0, platform::UsableCores() - 1));
    pool.Run(channels.size(), [&](std::size_t k) {
        const int ch = channels[k];
        Curve& c = p.curves[ch];
        const std::size_t n = std::min(p.lists->Time[ch].size(), p.lists->Value[ch].size());
        while (c.consumed < n && !p.stop.load(std::memory_order_relaxed))
            TakePoints(c, ch, p.frame, std::min(n, c.consumed + kPrepareSlicePoints), p.layout, p.map);
    });
    p.done.store(true, std::memory_order_release);
}

void CScopePlotRenderer::SettlePreparation(const ScopePlotFrame* frame, const Key* key)
{
    if (!m_preparation)
        return;
    Preparation& p = *m_preparation;
    // Lists of the reduction's revision that hold fewer points are a start of its lists (the empty
    // display of a channel a continuous run shows no window of): its curve cannot draw them.
    auto points = [](const ScopeLists& lists, int ch) {
        return std::min(lists.Time[ch].size(), lists.Value[ch].size());
    };
    bool draws = false;
    for (int ch = 0; frame && ch < 4; ++ch)
        draws = draws || (p.wanted[ch] && frame->visible[ch] && p.key == *key &&
                          p.frame.revision[ch] == frame->revision[ch] && points(*frame->lists, ch) >= points(*p.lists, ch));
    if (!draws && !p.done.load(std::memory_order_acquire))
        return;
    p.thread.join();
    for (int ch = 0; ch < 4; ++ch)
        if (p.wanted[ch])
            m_kept[ch] = std::move(p.curves[ch]);
    m_preparation.reset();
}
