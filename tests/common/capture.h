#pragma once
// Test seams: take message boxes and output lines instead of showing them.
#include "app/outputwnd.h"
#include "common/qtprint.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/messagebox.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <mutex>
#include <optional>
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

// Answers every file dialog and yes/no question while it lives: file dialogs with the queued
// answers in order (cancel when none is left), questions with the answer set (no at first).
class FileDialogAnswers {
public:
    FileDialogAnswers();
    ~FileDialogAnswers();
    void Queue(std::optional<QString> path) { m_answers.push_back(std::move(path)); }
    void AnswerQuestions(bool yes) { m_yes = yes; }
    const std::vector<ui::FileDialogRequest>& Requests() const { return m_requests; }
    const QStringList& Questions() const { return m_questions; }

private:
    std::deque<std::optional<QString>> m_answers;
    std::vector<ui::FileDialogRequest> m_requests;
    QStringList m_questions;
    bool m_yes = false;
    ui::FileDialogHandler m_previousFile;
    ui::QuestionHandler m_previousQuestion;
};
