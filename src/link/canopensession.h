#pragma once
// What the CANopen console does, without its widgets: connect and probe the node, close, send
// hand-typed frames and the fixed sequences, and list every frame. Sequences go out on a sender
// thread of their own, one frame at a time with a short gap; a receive worker polls both channels.
// Both threads hand their rows to the GUI thread in batches; only the GUI thread lists them.
// Whoever owns the session ends it with Shutdown (also done by the destructor).
#include "link/canframelist.h"
#include "link/canopenframes.h"
#include "platform/can/canadapter.h"

#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct CanConnectSettings {
    int channel = 0;       // "CAN1" 0, "CAN2" 1
    int adapterKind = 1;   // "USB_CAN" 0, "USB_CAN2" 1
    int baudIndex = 2;     // "250K", "500K", "1000K"
    int targetIndex = 0;   // node = index + 1
};

// The timing pair of a baud index (0 250K, 1 500K, 2 1000K; others as 1000K).
platform::CanInitConfig CanInitForBaud(int baudIndex);

class CanOpenSession {
public:
    using RowSink = std::function<void(const std::vector<CanListEntry>&)>;
    // Rows reach sink on the GUI thread, through events of context (none once it is gone).
    CanOpenSession(platform::CanAdapterConfig config, CanIdentity identity, QObject* context, RowSink sink);
    ~CanOpenSession();
    CanOpenSession(const CanOpenSession&) = delete;
    CanOpenSession& operator=(const CanOpenSession&) = delete;

    // "连接设备": opens and starts the adapter, probes the target node and starts the receive
    // worker when the node is the expected one. Shows its boxes. GUI thread; blocks for the
    // start-up pauses and at most ProbeTimeoutMs for the node's answers.
    void Connect(const CanConnectSettings& settings);
    // "关闭设备". GUI thread.
    void Close();
    // Queues frames for the sender thread on channel ch. reportFailure: a frame not sent shows
    // "发送错误\n" or "失败-设备未打开\n"; a frame not sent always ends the sequence and is not listed.
    void Send(int ch, std::vector<platform::CanFrameRecord> frames, bool reportFailure);
    // Stops and joins both threads and closes the adapter. Idempotent.
    void Shutdown();

    // Until the first connect "CAN2" cannot be used.
    bool HasConnected() const { return m_deviceType != 0; }
    bool IsReceiving() const { return m_receiving.load(); }
    // True once every queued frame is handled (tests); false after timeoutMs.
    bool WaitUntilSent(int timeoutMs);
    platform::CanAdapter& Adapter() { return *m_adapter; }

    // Pause before each further frame of a sequence, ms.
    static std::atomic<int> s_frameGapMs;
    // How long the probe waits for the node's three identity replies, ms.
    static std::atomic<int> s_probeTimeoutMs;
    // Pause after a channel initialisation, ms.
    static std::atomic<int> s_initPauseMs;

private:
    struct Job {
        int channel = 0;
        std::vector<platform::CanFrameRecord> frames;
        bool report = true;
    };
    struct RowQueue;

    void List(std::vector<CanListEntry> entries);
    void StartReceiver();
    void StopReceiver();
    void ReceiveLoop();
    void SendLoop();
    bool Pause(int ms);  // false when the session ends meanwhile

    std::unique_ptr<platform::CanAdapter> m_adapter;
    CanIdentity m_identity;
    std::shared_ptr<RowQueue> m_rows;
    int m_deviceType = 0;   // 4 after a connect
    int m_deviceIndex = 0;

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_stopReceiver{false};
    std::atomic<bool> m_receiving{false};
    std::thread m_receiver;

    std::mutex m_jobMutex;
    std::condition_variable m_jobChanged;
    std::deque<Job> m_jobs;
    bool m_sending = false;
    std::thread m_sender;
};
