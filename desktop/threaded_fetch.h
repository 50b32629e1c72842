// What the X11 and the Wayland paste share: the thread that waits for the other program, and the
// way to give it up. The thread polls `Wake()` beside what it waits for, so destroying the fetch
// wakes it at once; the window thread then waits only for it to notice, and its answer is dropped.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "text_fetch.h"

namespace quillmoor {

// Where the fetch's thread leaves its answer for the thread that started the fetch (the log's).
// The answer itself goes over a std::mutex, and only a call by name crosses Qt's event queue, so
// that no object of ours passes through Qt's own locks: a race detector sees those of a Qt built
// without it as no locks at all, and would take every answer for a race.
class FetchMailbox final : public QObject {
    Q_OBJECT
  public:
    // Leaves `deliver` to be called at the next turn of the receiving thread's event loop, unless
    // the mailbox is destroyed first. From any thread.
    void Post(std::function<void()> deliver) {
        {
            const std::lock_guard lock(mutex_);
            letters_.push_back(std::move(deliver));
        }
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
    }

  private:
    Q_INVOKABLE void Deliver() {
        std::vector<std::function<void()>> taken;
        {
            const std::lock_guard lock(mutex_);
            taken.swap(letters_);
        }
        // An answer may end the fetch, and this mailbox with it.
        const QPointer<FetchMailbox> alive(this);
        for (const auto& deliver : taken) {
            if (!alive) return;
            deliver();
        }
    }

    std::mutex mutex_;
    std::vector<std::function<void()>> letters_;
};

class ThreadedFetch : public TextFetch {
  public:
    ~ThreadedFetch() override { GiveUp(); }
    ThreadedFetch(const ThreadedFetch&) = delete;
    ThreadedFetch& operator=(const ThreadedFetch&) = delete;

  protected:
    ThreadedFetch() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    // False when no descriptor for the wake-up could be had (the process is out of them): then
    // no thread may start, since nothing could end its wait, and the fetch answers at once.
    bool CanWait() const { return wake_ >= 0; }
    int Wake() const { return wake_; }
    bool GivenUp() const { return given_up_.load(); }

    void Start(std::function<void()> work) { thread_ = std::thread(std::move(work)); }

    // Hands `fetched` to `done` on the thread that started this fetch, unless this fetch or the
    // receiver is gone by the time it arrives. From the fetch's thread, or from the starting
    // thread when no thread is started.
    void Answer(QPointer<QObject> receiver, std::function<void(const FetchedText&)> done,
                std::function<FetchedText()> fetched) const {
        mailbox_->Post(
            [receiver = std::move(receiver), done = std::move(done), fetched = std::move(fetched)] {
                if (receiver) done(fetched());
            });
    }

    // Ends the thread's wait and waits for it; a derived fetch calls it first in its destructor,
    // so that the thread never runs on while the derived part is being taken down.
    void GiveUp() {
        given_up_ = true;
        if (wake_ >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
        }
        if (thread_.joinable()) thread_.join();
        mailbox_.reset();  // with any answer not yet delivered
        if (wake_ >= 0) ::close(wake_);
        wake_ = -1;
    }

  private:
    int wake_;
    std::atomic<bool> given_up_{false};
    std::unique_ptr<FetchMailbox> mailbox_ = std::make_unique<FetchMailbox>();
    std::thread thread_;
};

}  // namespace quillmoor
