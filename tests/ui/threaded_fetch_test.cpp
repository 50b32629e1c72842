// The thread under the pastes of X11 and Wayland, with a fetch of the tests' own: its answer comes
// on the thread that started it, never after the fetch is given up, and at once when there is no
// descriptor for the wake-up. The ThreadSanitizer build runs these too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <memory>

#include "threaded_fetch.h"

namespace quillmoor::testing {
namespace {

// Answers "fetched" from its thread, at once or once it has been given up (then the answer must
// be dropped); with no descriptor for the wake-up it answers that nothing came, without a thread.
class TestFetch final : public ThreadedFetch {
  public:
    enum class Thread { AnswersAtOnce, WaitsUntilGivenUp };
    TestFetch(Thread kind, QObject* context, std::function<void(const FetchedText&)> done) {
        const QPointer<QObject> receiver(context);
        if (!CanWait()) {
            Answer(receiver, std::move(done), [] {
                return FetchedText{FetchedText::Outcome::NoAnswer, {}};
            });
            return;
        }
        Start([this, kind, receiver, done = std::move(done)] {
            started = true;
            if (kind == Thread::WaitsUntilGivenUp) {
                pollfd wake{Wake(), POLLIN, 0};
                while (::poll(&wake, 1, -1) < 0 && errno == EINTR) {
                }
            }
            Answer(receiver, done, [] {
                return FetchedText{FetchedText::Outcome::Text, QStringLiteral("fetched")};
            });
            answered = true;
        });
    }
    ~TestFetch() override { GiveUp(); }
    TestFetch(const TestFetch&) = delete;
    TestFetch& operator=(const TestFetch&) = delete;

    std::atomic<bool> started{false};
    std::atomic<bool> answered{false};
};

// Runs the event loop until `done` holds, or ten seconds.
template <typename Done>
bool Until(Done done) {
    for (QDeadlineTimer deadline(10000); !done() && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(ThreadedFetch, TheAnswerComesOnceOnTheStartingThreadAndMayEndTheFetch) {
    QObject context;
    std::unique_ptr<TestFetch> fetch;
    int answers = 0;
    FetchedText got;
    fetch = std::make_unique<TestFetch>(TestFetch::Thread::AnswersAtOnce, &context,
                                        [&](const FetchedText& fetched) {
                                            ++answers;
                                            got = fetched;
                                            EXPECT_EQ(QThread::currentThread(), context.thread());
                                            fetch.reset();  // as the log does
                                        });
    ASSERT_TRUE(Until([&] { return answers > 0; })) << "no answer came";
    EXPECT_EQ(got.outcome, FetchedText::Outcome::Text);
    EXPECT_EQ(got.text, QStringLiteral("fetched"));
    EXPECT_EQ(fetch, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 1);
}

// Given up before its answer was delivered, or while its thread still waits (which only the
// wake-up ends), a fetch never answers; and the window thread never waits for the other program.
TEST(ThreadedFetch, AGivenUpFetchNeverAnswers) {
    for (const auto kind :
         {TestFetch::Thread::AnswersAtOnce, TestFetch::Thread::WaitsUntilGivenUp}) {
        SCOPED_TRACE(kind == TestFetch::Thread::AnswersAtOnce ? "answered, not yet delivered"
                                                              : "still waiting");
        QObject context;
        int answers = 0;
        auto fetch =
            std::make_unique<TestFetch>(kind, &context, [&](const FetchedText&) { ++answers; });
        if (kind == TestFetch::Thread::AnswersAtOnce) {
            for (QDeadlineTimer deadline(10000); !fetch->answered && !deadline.hasExpired();)
                QThread::yieldCurrentThread();
            ASSERT_TRUE(fetch->answered);
        } else {
            for (QDeadlineTimer deadline(10000); !fetch->started && !deadline.hasExpired();)
                QThread::yieldCurrentThread();
            ASSERT_TRUE(fetch->started);
        }
        fetch.reset();
        // Whatever was posted before the fetch went would come before this.
        bool later = false;
        QMetaObject::invokeMethod(
            &context, [&] { later = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(Until([&] { return later; }));
        EXPECT_EQ(answers, 0);
    }
}

TEST(ThreadedFetch, WithNoDescriptorForTheWakeUpNothingComesAtTheNextTurn) {
    QObject context;
    int answers = 0;
    FetchedText got;
    std::unique_ptr<TestFetch> fetch;
    {
        // Every descriptor below the lowest free one is taken: a limit there leaves none to be had.
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(lowest, 0);
        ::close(lowest);
        rlimit was{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
        const rlimit none{static_cast<rlim_t>(lowest), was.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
        fetch = std::make_unique<TestFetch>(TestFetch::Thread::WaitsUntilGivenUp, &context,
                                            [&](const FetchedText& fetched) {
                                                ++answers;
                                                got = fetched;
                                            });
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &was), 0);
    }
    EXPECT_FALSE(fetch->started) << "a thread that nothing could wake was started";
    EXPECT_EQ(answers, 0) << "the answer came inside the call that started the fetch";
    ASSERT_TRUE(Until([&] { return answers > 0; })) << "no answer came";
    EXPECT_EQ(got.outcome, FetchedText::Outcome::NoAnswer);
}

}  // namespace
}  // namespace quillmoor::testing
