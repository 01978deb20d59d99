#pragma once
// A FIFO that no program writes to, for the importers that must refuse it without opening it.
// Should a reader open it and wait for a writer, a helper thread opens it for writing, writes a
// line that is no file of the program's and closes it, so that the reader comes back instead of
// hanging the test (each reader that waits, for as long as it lives); Rescued() then says that this
// happened.
#include <QString>
#include <atomic>
#include <thread>

class UnwrittenFifo {
public:
    explicit UnwrittenFifo(const QString& path);
    ~UnwrittenFifo();
    UnwrittenFifo(const UnwrittenFifo&) = delete;
    UnwrittenFifo& operator=(const UnwrittenFifo&) = delete;

    bool Made() const { return m_made; }
    QString Path() const { return m_path; }
    // True when a reader opened the FIFO and had to be let go.
    bool Rescued() const { return m_rescued.load(); }

private:
    QString m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_rescued{false};
    std::thread m_helper;
};
