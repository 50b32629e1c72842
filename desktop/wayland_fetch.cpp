// Guards against a program on the Wayland clipboard that never writes its pipe, or was stopped:
// the game watches the offers Qt is handed and reads the pipe on a thread of its own.
#include "wayland_fetch.h"

#include <QGuiApplication>
#include <QPointer>

#ifdef QUILLMOOR_HAVE_WAYLAND
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QTextDocumentFragment>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "selection_fetch.h"
#include "threaded_fetch.h"
#endif

namespace quillmoor {

#ifdef QUILLMOOR_HAVE_WAYLAND
namespace {

// What Qt was last offered on each of its data devices (the clipboard, the primary selection of
// the middle button), and the offer of a drag over its windows, with what each offer offers.
// Qt's own listeners see every event as before; the game only looks on. All of it is touched on
// the window thread alone, where Qt dispatches its Wayland events.
struct Offer {
    wl_proxy* proxy = nullptr;
    uint32_t receiveRequest = 0;  // the opcode of the offer's "receive" request
    std::vector<std::string> types;
};

struct Device {
    wl_proxy* proxy = nullptr;
    bool primary = false;            // the primary selection's device
    const void* listener = nullptr;  // Qt's
    wl_proxy* selection = nullptr;
    wl_proxy* drag = nullptr;
};

std::vector<Device>& Devices() {
    static std::vector<Device> devices;
    return devices;
}

std::vector<Offer>& Offers() {
    static std::vector<Offer> offers;
    return offers;
}

Device* DeviceOf(void* proxy) {
    for (Device& d : Devices()) {
        if (d.proxy == proxy) return &d;
    }
    return nullptr;
}

const Offer* OfferOf(wl_proxy* proxy) {
    for (const Offer& o : Offers()) {
        if (o.proxy == proxy) return &o;
    }
    return nullptr;
}

// Offers neither selected nor dragged are gone, or going: Qt destroys them.
void ForgetOldOffers() {
    std::erase_if(Offers(), [](const Offer& o) {
        for (const Device& d : Devices()) {
            if (d.selection == o.proxy || d.drag == o.proxy) return false;
        }
        return true;
    });
}

void NewOffer(void* proxy, uint32_t receiveRequest) {
    std::erase_if(Offers(), [&](const Offer& o) { return o.proxy == proxy; });
    Offers().push_back({static_cast<wl_proxy*>(proxy), receiveRequest, {}});
}

using OfferTypeEvent = void (*)(void*, void*, const char*);

// The events of wl_data_offer and zwp_primary_selection_offer_v1 begin alike: `offer(mime_type)`.
// The listener that was set on each object whose events the game looks on: Qt's, or another
// library's (an input method's keyboard, say), to which each event is passed on. An entry is
// replaced when a new object comes at the same address; a destroyed one gets no events.
std::unordered_map<const void*, const void*>& Listeners() {
    static std::unordered_map<const void*, const void*> listeners;
    return listeners;
}

template <typename Listener>
const Listener& Theirs(const void* proxy) {
    static const Listener kNone{};
    const auto found = Listeners().find(proxy);
    return found == Listeners().end() ? kNone : *static_cast<const Listener*>(found->second);
}

void OnOfferType(OfferTypeEvent forward, void* data, void* offer, const char* type) {
    for (Offer& o : Offers()) {
        if (o.proxy == offer && o.types.size() < 64) o.types.emplace_back(type);
    }
    if (forward) forward(data, offer, type);
}

struct DataOfferListener {
    OfferTypeEvent offer;
    void (*source_actions)(void*, void*, uint32_t);
    void (*action)(void*, void*, uint32_t);
};
const DataOfferListener kDataOfferListener = {
    [](void* data, void* offer, const char* type) {
        OnOfferType(Theirs<DataOfferListener>(offer).offer, data, offer, type);
    },
    [](void* data, void* offer, uint32_t actions) {
        const auto& qt = Theirs<DataOfferListener>(offer);
        if (qt.source_actions) qt.source_actions(data, offer, actions);
    },
    [](void* data, void* offer, uint32_t action) {
        const auto& qt = Theirs<DataOfferListener>(offer);
        if (qt.action) qt.action(data, offer, action);
    },
};

struct PrimaryOfferListener {
    OfferTypeEvent offer;
};
const PrimaryOfferListener kPrimaryOfferListener = {
    [](void* data, void* offer, const char* type) {
        OnOfferType(Theirs<PrimaryOfferListener>(offer).offer, data, offer, type);
    },
};

// wl_data_device's events.
struct DataDeviceListener {
    void (*data_offer)(void*, void*, void*);
    void (*enter)(void*, void*, uint32_t, void*, wl_fixed_t, wl_fixed_t, void*);
    void (*leave)(void*, void*);
    void (*motion)(void*, void*, uint32_t, wl_fixed_t, wl_fixed_t);
    void (*drop)(void*, void*);
    void (*selection)(void*, void*, void*);
};
const DataDeviceListener* QtDevice(void* device) {
    const Device* d = DeviceOf(device);
    return d ? static_cast<const DataDeviceListener*>(d->listener) : nullptr;
}
const DataDeviceListener kDataDeviceListener = {
    [](void* data, void* device, void* offer) {
        NewOffer(offer, 1);  // wl_data_offer: accept, receive, ...
        if (auto* qt = QtDevice(device); qt && qt->data_offer) qt->data_offer(data, device, offer);
    },
    [](void* data, void* device, uint32_t serial, void* surface, wl_fixed_t x, wl_fixed_t y,
       void* offer) {
        if (Device* d = DeviceOf(device)) d->drag = static_cast<wl_proxy*>(offer);
        ForgetOldOffers();
        if (auto* qt = QtDevice(device); qt && qt->enter)
            qt->enter(data, device, serial, surface, x, y, offer);
    },
    [](void* data, void* device) {
        if (Device* d = DeviceOf(device)) d->drag = nullptr;
        if (auto* qt = QtDevice(device); qt && qt->leave) qt->leave(data, device);
    },
    [](void* data, void* device, uint32_t time, wl_fixed_t x, wl_fixed_t y) {
        if (auto* qt = QtDevice(device); qt && qt->motion) qt->motion(data, device, time, x, y);
    },
    [](void* data, void* device) {
        // The drop is handled within Qt's handler, which then lets go of the offer.
        if (auto* qt = QtDevice(device); qt && qt->drop) qt->drop(data, device);
        if (Device* d = DeviceOf(device)) d->drag = nullptr;
    },
    [](void* data, void* device, void* offer) {
        if (Device* d = DeviceOf(device)) d->selection = static_cast<wl_proxy*>(offer);
        ForgetOldOffers();
        if (auto* qt = QtDevice(device); qt && qt->selection) qt->selection(data, device, offer);
    },
};

// zwp_primary_selection_device_v1's events.
struct PrimaryDeviceListener {
    void (*data_offer)(void*, void*, void*);
    void (*selection)(void*, void*, void*);
};
const PrimaryDeviceListener kPrimaryDeviceListener = {
    [](void* data, void* device, void* offer) {
        NewOffer(offer, 0);  // zwp_primary_selection_offer_v1: receive, destroy
        const Device* d = DeviceOf(device);
        const auto* qt = d ? static_cast<const PrimaryDeviceListener*>(d->listener) : nullptr;
        if (qt && qt->data_offer) qt->data_offer(data, device, offer);
    },
    [](void* data, void* device, void* offer) {
        Device* d = DeviceOf(device);
        if (d) d->selection = static_cast<wl_proxy*>(offer);
        ForgetOldOffers();
        const auto* qt = d ? static_cast<const PrimaryDeviceListener*>(d->listener) : nullptr;
        if (qt && qt->selection) qt->selection(data, device, offer);
    },
};

// wl_keyboard's events. When the game loses the keyboard, Qt may let go of the clipboard's offer
// without a word, so the game forgets it too: the compositor hands over the clipboard again
// before the keyboard comes back.
struct KeyboardListener {
    void (*keymap)(void*, void*, uint32_t, int32_t, uint32_t);
    void (*enter)(void*, void*, uint32_t, void*, void*);
    void (*leave)(void*, void*, uint32_t, void*);
    void (*key)(void*, void*, uint32_t, uint32_t, uint32_t, uint32_t);
    void (*modifiers)(void*, void*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
    void (*repeat_info)(void*, void*, int32_t, int32_t);
};
const KeyboardListener kKeyboardListener = {
    [](void* data, void* keyboard, uint32_t format, int32_t fd, uint32_t size) {
        if (Theirs<KeyboardListener>(keyboard).keymap)
            Theirs<KeyboardListener>(keyboard).keymap(data, keyboard, format, fd, size);
    },
    [](void* data, void* keyboard, uint32_t serial, void* surface, void* keys) {
        if (Theirs<KeyboardListener>(keyboard).enter)
            Theirs<KeyboardListener>(keyboard).enter(data, keyboard, serial, surface, keys);
    },
    [](void* data, void* keyboard, uint32_t serial, void* surface) {
        for (Device& d : Devices())
            d.selection = nullptr;
        ForgetOldOffers();
        if (Theirs<KeyboardListener>(keyboard).leave)
            Theirs<KeyboardListener>(keyboard).leave(data, keyboard, serial, surface);
    },
    [](void* data, void* keyboard, uint32_t serial, uint32_t time, uint32_t key, uint32_t state) {
        if (Theirs<KeyboardListener>(keyboard).key)
            Theirs<KeyboardListener>(keyboard).key(data, keyboard, serial, time, key, state);
    },
    [](void* data, void* keyboard, uint32_t serial, uint32_t depressed, uint32_t latched,
       uint32_t locked, uint32_t group) {
        if (Theirs<KeyboardListener>(keyboard).modifiers)
            Theirs<KeyboardListener>(keyboard).modifiers(data, keyboard, serial, depressed, latched,
                                                         locked, group);
    },
    [](void* data, void* keyboard, int32_t rate, int32_t delay) {
        if (Theirs<KeyboardListener>(keyboard).repeat_info)
            Theirs<KeyboardListener>(keyboard).repeat_info(data, keyboard, rate, delay);
    },
};

// How a text comes in the type an offer was asked for.
enum class Encoding { Utf8, Latin1, Html };

// The types a text may be asked for, best first.
struct TextType {
    const char* name;
    Encoding encoding;
};
constexpr std::array<TextType, 6> kTextTypes = {{{"text/plain;charset=utf-8", Encoding::Utf8},
                                                 {"UTF8_STRING", Encoding::Utf8},
                                                 {"text/plain", Encoding::Utf8},
                                                 {"TEXT", Encoding::Utf8},
                                                 {"STRING", Encoding::Latin1},
                                                 {"text/html", Encoding::Html}}};

QString Decode(const std::string& bytes, Encoding encoding) {
    const auto size = static_cast<qsizetype>(bytes.size());
    switch (encoding) {
        case Encoding::Latin1:
            return QString::fromLatin1(bytes.data(), size);
        case Encoding::Html: {
            // Browsers hand over their HTML in UTF-16, with a byte order mark.
            const bool utf16 = size >= 2 && ((bytes[0] == '\xff' && bytes[1] == '\xfe') ||
                                             (bytes[0] == '\xfe' && bytes[1] == '\xff'));
            const QString html =
                utf16
                    ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data()), size / 2)
                    : QString::fromUtf8(bytes.data(), size);
            return QTextDocumentFragment::fromHtml(html).toPlainText();
        }
        case Encoding::Utf8:
            break;
    }
    return QString::fromUtf8(bytes.data(), size);
}

// One fetch: the read end of the pipe the other program writes the text into, read on a thread of
// its own until the other program closes it, or does not write for kPasteAnswerTime, or the whole
// takes longer than kPasteWholeTransfer, or it brings more than the log keeps. A fetch with no
// pipe answers `outcome` at the next turn of the event loop.
class PipeFetch final : public ThreadedFetch {
  public:
    PipeFetch(int pipe, Encoding encoding, FetchedText::Outcome outcome, qsizetype maxCharacters,
              QObject* context, std::function<void(const FetchedText&)> done) {
        const QPointer<QObject> receiver(context);
        auto answer = [this, receiver, maxCharacters, encoding, done = std::move(done)](
                          FetchedText::Outcome outcome, std::string bytes) {
            Answer(receiver, done, [outcome, bytes = std::move(bytes), encoding, maxCharacters] {
                FetchedText fetched{outcome, {}};
                if (outcome == FetchedText::Outcome::Text) {
                    fetched.text = Decode(bytes, encoding);
                    if (fetched.text.size() > maxCharacters) {
                        fetched = {FetchedText::Outcome::TooLong, {}};
                    }
                }
                return fetched;
            });
        };
        if (pipe >= 0 && !CanWait()) {
            ::close(pipe);
            answer(FetchedText::Outcome::NoAnswer, {});
            return;
        }
        if (pipe < 0) {
            answer(outcome, {});
            return;
        }
        // UTF-8 takes up to four bytes a character; the characters are counted once decoded.
        const size_t maxBytes = static_cast<size_t>(maxCharacters) * 4 + 4;
        Start([this, pipe, maxBytes, answer = std::move(answer)] {
            std::string bytes;
            const FetchedText::Outcome got = Read(pipe, maxBytes, bytes);
            ::close(pipe);
            if (!GivenUp()) answer(got, std::move(bytes));
        });
    }
    ~PipeFetch() override { GiveUp(); }
    PipeFetch(const PipeFetch&) = delete;
    PipeFetch& operator=(const PipeFetch&) = delete;

  private:
    using Clock = std::chrono::steady_clock;

    FetchedText::Outcome Read(int pipe, size_t maxBytes, std::string& bytes) const {
        const Clock::time_point end = Clock::now() + kPasteWholeTransfer;
        std::array<char, 65536> piece;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::min(end, Clock::now() + kPasteAnswerTime) - Clock::now());
            if (left.count() <= 0) return FetchedText::Outcome::NoAnswer;
            std::array<pollfd, 2> fds{{{pipe, POLLIN, 0}, {Wake(), POLLIN, 0}}};
            const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || fds[1].revents) return FetchedText::Outcome::NoAnswer;
            if (ready == 0) return FetchedText::Outcome::NoAnswer;  // nothing came in time
            const ssize_t n = ::read(pipe, piece.data(), piece.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0) return FetchedText::Outcome::NoAnswer;
            if (n == 0) return FetchedText::Outcome::Text;  // the other program is done
            if (bytes.size() + static_cast<size_t>(n) > maxBytes) {
                bytes.clear();
                return FetchedText::Outcome::TooLong;
            }
            bytes.append(piece.data(), static_cast<size_t>(n));
        }
    }
};

class WaylandFetcher final : public TextFetcher {
  public:
    std::unique_ptr<TextFetch> Start(TextFrom from, qsizetype maxCharacters, QObject* context,
                                     std::function<void(const FetchedText&)> done) override {
        const Offer* offer = nullptr;
        for (const Device& d : Devices()) {
            if (d.primary != (from == TextFrom::Selection)) continue;
            offer = OfferOf(from == TextFrom::Drop ? d.drag : d.selection);
            if (offer) break;
        }
        const TextType* type = nullptr;
        for (const TextType& t : kTextTypes) {
            if (offer &&
                std::find(offer->types.begin(), offer->types.end(), t.name) != offer->types.end()) {
                type = &t;
                break;
            }
        }
        int pipe = -1;
        if (type) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) == 0) {
                // Qt sends the request with its own, when the event loop next waits.
                wl_proxy_marshal_flags(offer->proxy, offer->receiveRequest, nullptr,
                                       wl_proxy_get_version(offer->proxy), 0, type->name, ends[1]);
                ::close(ends[1]);
                pipe = ends[0];
            }
        }
        return std::make_unique<PipeFetch>(
            pipe, type ? type->encoding : Encoding::Utf8,
            type ? FetchedText::Outcome::NoAnswer : FetchedText::Outcome::Nothing, maxCharacters,
            context, std::move(done));
    }
};

}  // namespace
#endif

std::unique_ptr<TextFetcher> NewWaylandFetcher() {
#ifdef QUILLMOOR_HAVE_WAYLAND
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return std::make_unique<WaylandFetcher>();
#endif
    return nullptr;
}

}  // namespace quillmoor

#ifdef QUILLMOOR_HAVE_WAYLAND
// Every listener Qt sets on a Wayland object comes through here (the game exports the name, so
// that Qt's Wayland library calls this one rather than libwayland's). Those of the data devices
// and their offers are taken by the game, which passes each event on to Qt's; the rest go through
// unchanged. Other threads (a graphics driver's) may set listeners too, on objects of their own:
// those pass here untouched.
extern "C" int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data) {
    using AddListener = int (*)(wl_proxy*, void (**)(void), void*);
    static const auto real =
        reinterpret_cast<AddListener>(dlsym(RTLD_NEXT, "wl_proxy_add_listener"));
    if (!real) return -1;
    using namespace quillmoor;
    const char* kind = wl_proxy_get_class(proxy);
    const void* ours = nullptr;
    if (std::strcmp(kind, "wl_data_device") == 0 ||
        std::strcmp(kind, "zwp_primary_selection_device_v1") == 0) {
        const bool primary = kind[0] == 'z';
        std::erase_if(Devices(), [&](const Device& d) { return d.proxy == proxy; });
        Devices().push_back({proxy, primary, implementation, nullptr, nullptr});
        ours = primary ? static_cast<const void*>(&kPrimaryDeviceListener) : &kDataDeviceListener;
    } else if (std::strcmp(kind, "wl_keyboard") == 0) {
        ours = &kKeyboardListener;
    } else if (std::strcmp(kind, "wl_data_offer") == 0) {
        ours = &kDataOfferListener;
    } else if (std::strcmp(kind, "zwp_primary_selection_offer_v1") == 0) {
        ours = &kPrimaryOfferListener;
    }
    if (!ours) return real(proxy, implementation, data);
    Listeners()[proxy] = implementation;
    return real(proxy, reinterpret_cast<void (**)(void)>(const_cast<void*>(ours)), data);
}
#endif
