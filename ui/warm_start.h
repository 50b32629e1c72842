// Work for the title window that need not wait for the window system: while Qt connects to the
// display, a thread of its own reads the desktop's font configuration, which the title's labels
// need for their first paint. Off platforms with fontconfig this does nothing.
#pragma once

#include <thread>

namespace quillmoor {

class WarmStart {
  public:
    WarmStart();   // starts the reading
    ~WarmStart();  // waits until it is done
    WarmStart(const WarmStart&) = delete;
    WarmStart& operator=(const WarmStart&) = delete;

    // Waits until the reading is done; the title window is built after this.
    void Wait();

  private:
    std::thread thread_;
};

}  // namespace quillmoor
