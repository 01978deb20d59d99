#include "core/progressstate.h"

#include <mutex>

std::atomic<int> g_ProgressCount{0};
std::atomic<int16_t> g_ProgressMax{0};

namespace {
std::atomic<int> g_progressAtEnd{0};
std::mutex g_progressMutex;
QString g_ProgressTitle;
QString g_ProgressText;
} // namespace

void SetProgressTitle(const QString& title)
{
    std::lock_guard<std::mutex> lock(g_progressMutex);
    g_ProgressTitle = title;
}

QString ProgressTitle()
{
    std::lock_guard<std::mutex> lock(g_progressMutex);
    return g_ProgressTitle;
}

void SetProgressText(const QString& text)
{
    std::lock_guard<std::mutex> lock(g_progressMutex);
    g_ProgressText = text;
}

QString ProgressText()
{
    std::lock_guard<std::mutex> lock(g_progressMutex);
    return g_ProgressText;
}

void StartProgress(const QString& title, const QString& text, int max)
{
    SetProgressTitle(title);
    SetProgressText(text);
    g_ProgressMax = static_cast<int16_t>(max);
    g_ProgressCount = g_ProgressMax / 25;
}

void SetProgressMax(int max) { g_ProgressMax = static_cast<int16_t>(max); }

void AdvanceProgress(int by) { g_ProgressCount.fetch_add(by); }

void EndProgress()
{
    const int was = g_ProgressCount.exchange(-1);
    if (was != -1)
        g_progressAtEnd = was;
}

int ProgressCountAtEnd() { return g_progressAtEnd.load(); }

void ClearProgressCount() { g_ProgressCount = 0; }

void ResetProgressGlobals()
{
    g_ProgressCount = 0;
    g_progressAtEnd = 0;
    g_ProgressMax = 0;
    SetProgressTitle(QString());
    SetProgressText(QString());
}
