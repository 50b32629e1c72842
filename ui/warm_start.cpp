#include "warm_start.h"

#ifdef QUILLMOOR_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace quillmoor {

WarmStart::WarmStart() {
#ifdef QUILLMOOR_HAVE_FONTCONFIG
    // Reading the configuration and its caches is most of the cost of a first font. Fontconfig
    // keeps one configuration for the process, set once whoever reads it first; Qt's own call
    // then finds it ready.
    thread_ = std::thread([] { FcInit(); });
#endif
}

WarmStart::~WarmStart() {
    Wait();
}

void WarmStart::Wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace quillmoor
