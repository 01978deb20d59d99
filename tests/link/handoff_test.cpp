// Hand-offs between a worker and another thread through Qt's event queue: what one side wrote is
// what the other reads. Under ThreadSanitizer these are the cases it must see ordered.
#include "common/pump.h"
#include "platform/handoff.h"
#include "platform/ui/uibridge.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// What a worker fills in before it hands it over: plain data, no atomics.
struct Batch {
    std::vector<int> values;
    std::string text;
};

TEST(HandOff, APostFromAWorkerCarriesWhatItWroteToTheGuiThread)
{
    std::vector<Batch> received;
    std::vector<Qt::HANDLE> threads;
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) {
            auto batch = std::make_shared<Batch>();
            batch->values.assign(static_cast<size_t>(i + 1), i);
            batch->text = "batch " + std::to_string(i);
            ui::RunOnGuiThread([&, batch] {
                threads.push_back(QThread::currentThreadId());
                received.push_back(*batch);
            });
        }
    });
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 20; }));
    worker.join();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(received[i].values, std::vector<int>(static_cast<size_t>(i + 1), i));
        EXPECT_EQ(received[i].text, "batch " + std::to_string(i));
        EXPECT_EQ(threads[i], QThread::currentThreadId());
    }
}

// A signal emitted on a worker to a receiver on the GUI thread: Qt copies the arguments there.
class Emitter : public QObject {
    Q_OBJECT
signals:
    void batchRead(const std::vector<int>& values, const QString& text);
};

TEST(HandOff, AQueuedSignalFromAWorkerCarriesItsArguments)
{
    qRegisterMetaType<std::vector<int>>();
    Emitter emitter;
    std::vector<std::vector<int>> values;
    QStringList texts;
    QObject::connect(&emitter, &Emitter::batchRead, &emitter,
                     [&](const std::vector<int>& v, const QString& t) {
                         values.push_back(v);
                         texts.push_back(t);
                     },
                     Qt::QueuedConnection);
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) {
            const std::vector<int> v(static_cast<size_t>(i + 1), i);
            platform::HandOffScope handOff;
            emit emitter.batchRead(v, QString::number(i));
        }
    });
    ASSERT_TRUE(PumpUntil([&] { return values.size() == 20; }));
    worker.join();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(values[i], std::vector<int>(static_cast<size_t>(i + 1), i));
        EXPECT_EQ(texts[i], QString::number(i));
    }
}

// A blocking call into a thread with its own event loop: it runs there, the caller returns after
// it, and each side reads what the other wrote, however often it goes back and forth.
TEST(HandOff, ABlockingCallRunsInTheOtherThreadAndEachSideSeesTheOthersWrites)
{
    QThread thread;
    auto* context = new QObject;
    context->moveToThread(&thread);
    thread.start();
    std::vector<int> log;
    Qt::HANDLE ranIn = nullptr;
    for (int i = 0; i < 50; ++i) {
        log.push_back(i);
        platform::BlockingQueuedCall(context, [&] {
            ranIn = QThread::currentThreadId();
            log.push_back(-static_cast<int>(log.size()));
        });
        ASSERT_EQ(log.size(), static_cast<size_t>(2 * i + 2));
        EXPECT_EQ(log.back(), -(2 * i + 1));
    }
    EXPECT_NE(ranIn, QThread::currentThreadId());
    EXPECT_NE(ranIn, nullptr);
    thread.quit();
    thread.wait();
    delete context;
}

TEST(HandOff, ABlockingCallToTheGuiThreadFromAWorkerWaitsForIt)
{
    std::vector<int> log{1};
    bool workerSawIt = false;
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        ui::RunOnGuiThreadAndWait([&] {
            log.push_back(2);
            ran = true;
        });
        workerSawIt = log == std::vector<int>{1, 2};
        log.push_back(3);
    });
    ASSERT_TRUE(PumpUntil([&] { return ran.load(); }));
    worker.join();
    EXPECT_TRUE(workerSawIt);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

} // namespace

#include "handoff_test.moc"
