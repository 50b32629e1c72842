// What the X11 and the Wayland paste share: the thread that waits for the other program, and the
// way to give it up. The thread polls `Wake()` beside what it waits for, so destroying the fetch
// wakes it at once; the window thread then waits only for it to notice, and its answer is dropped.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <QMetaObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "text_fetch.h"

namespace quillmoor {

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

    // Hands `fetched` to `done` on the thread of `receiver`, unless this fetch or the receiver is
    // gone by the time it arrives.
    void Answer(const QPointer<QObject>& receiver, std::function<void(const FetchedText&)> done,
                std::function<FetchedText()> fetched) const {
        QMetaObject::invokeMethod(
            receiver.data(),
            [alive = alive_, done = std::move(done), fetched = std::move(fetched)] {
                if (*alive) done(fetched());
            },
            Qt::QueuedConnection);
    }

    // Ends the thread's wait and waits for it; a derived fetch calls it first in its destructor,
    // so that the thread never runs on while the derived part is being taken down.
    void GiveUp() {
        *alive_ = false;
        given_up_ = true;
        if (wake_ >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
        }
        if (thread_.joinable()) thread_.join();
        if (wake_ >= 0) ::close(wake_);
        wake_ = -1;
    }

  private:
    int wake_;
    std::atomic<bool> given_up_{false};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // on the window thread only
    std::thread thread_;
};

}  // namespace quillmoor
