#pragma once
// Test seams: take message boxes and output lines instead of showing them.
#include "app/outputwnd.h"
#include "common/qtprint.h"
#include "platform/ui/messagebox.h"

#include <QString>
#include <QStringList>
#include <mutex>
#include <utility>
#include <vector>

// Records every message box shown while it lives.
class MessageBoxCapture {
public:
    MessageBoxCapture();
    ~MessageBoxCapture();
    std::vector<ui::MessageBoxRequest> Boxes() const;
    QStringList Texts() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<ui::MessageBoxRequest> m_boxes;
    ui::MessageBoxHandler m_previous;
};

// Records every OutputMessage call while it lives.
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    std::vector<std::pair<int, QString>> Lines() const;
    QStringList LinesOfTab(int nTab) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, QString>> m_lines;
    OutputObserver m_previous;
};
