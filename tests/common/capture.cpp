/*
 * Each recorder swaps its own handler into a process-wide seam when built and puts back the
 * handler it replaced when destroyed, so recorders can nest and the earlier handler returns when
 * the object goes. MessageBoxCapture and OutputCapture guard their lists with a mutex, and their
 * readers return copies, so boxes and lines may arrive on another thread while the test reads.
 * FileDialogAnswers shares its queue and lists with its handlers without a lock.
 */
#include "common/capture.h"

MessageBoxCapture::MessageBoxCapture()
{
    // The lambda captures this, so the object has to outlive its place in the seam; the destructor
    // ends that by restoring m_previous.
    m_previous = ui::SetMessageBoxHandler([this](const ui::MessageBoxRequest& r) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_boxes.push_back(r);
    });
}

MessageBoxCapture::~MessageBoxCapture() { ui::SetMessageBoxHandler(std::move(m_previous)); }

std::vector<ui::MessageBoxRequest> MessageBoxCapture::Boxes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boxes;
}

QStringList MessageBoxCapture::Texts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList out;
    for (const auto& b : m_boxes)
        out << b.text;
    return out;
}

void MessageBoxCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.clear();
}

OutputCapture::OutputCapture()
{
    m_previous = SetOutputObserver([this](int tab, const QString& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.emplace_back(tab, text);
    });
}

OutputCapture::~OutputCapture() { SetOutputObserver(std::move(m_previous)); }

std::vector<std::pair<int, QString>> OutputCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

QStringList OutputCapture::LinesOfTab(int nTab) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList out;
    for (const auto& l : m_lines)
        if (l.first == nTab)
            out << l.second;
    return out;
}

void OutputCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
}

FileDialogAnswers::FileDialogAnswers()
{
    m_previousFile = ui::SetFileDialogHandler([this](const ui::FileDialogRequest& r) -> std::optional<QString> {
        m_requests.push_back(r);
        // The request is recorded before this check, so an empty queue still leaves a trace and
        // then answers like a cancelled dialog.
        if (m_answers.empty())
            return std::nullopt;
        const std::optional<QString> answer = std::move(m_answers.front());
        m_answers.pop_front();
        return answer ? std::optional<QString>(*answer) : std::nullopt;
    });
    m_previousQuestion = ui::SetQuestionHandler([this](const QString& text, QWidget*) {
        m_questions << text;
        return m_yes;
    });
}

FileDialogAnswers::~FileDialogAnswers()
{
    ui::SetFileDialogHandler(std::move(m_previousFile));
    ui::SetQuestionHandler(std::move(m_previousQuestion));
}
