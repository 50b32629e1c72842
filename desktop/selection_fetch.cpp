// Guards against a program on the X11 clipboard that answers slowly, hands over too much, or
// never answers: the paste is fetched on a thread and a connection of its own.
#include "selection_fetch.h"

#include "threaded_fetch.h"
#include "wayland_fetch.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTextDocumentFragment>

#ifdef QUILLMOOR_HAVE_XCB
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#endif

namespace quillmoor {

#ifdef QUILLMOOR_HAVE_XCB
namespace {

using Clock = std::chrono::steady_clock;

// This limit starts afresh for each conversion asked for and each piece of a transfer in pieces,
// while the one below runs once for the whole fetch. An owner that keeps sending small pieces in
// good time is still cut off by the second.
constexpr std::chrono::milliseconds kAnswerTime = kPasteAnswerTime;
constexpr std::chrono::milliseconds kWholeTransfer = kPasteWholeTransfer;

// What came over the wire, decoded on the window thread.
struct Raw {
    enum class Encoding { Utf8, Latin1, Html };
    // Nothing is also the result when the selection has no owner or when each target tried is
    // refused, so a Raw left as it was made already says that.
    FetchedText::Outcome outcome = FetchedText::Outcome::Nothing;
    Encoding encoding = Encoding::Utf8;
    std::string bytes;
};

// The targets a text may be asked for, best first.
constexpr std::array<const char*, 6> kTextTargets = {
    "UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT", "text/html"};

// XCB hands out replies and events as malloc'ed blocks that the caller must release with free(),
// not delete.
template <typename T>
struct FreeReply {
    void operator()(T* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply<T>>;
using Event = Reply<xcb_generic_event_t>;

// One fetch on a connection of its own, run on its own thread. Every wait for the other program
// ends at its deadline or when the fetch is given up (`wake` becomes readable).
class Transfer {
  public:
    Transfer(const std::string& display, int wake) : wake_(wake) {
        // An empty name becomes null, which makes XCB read DISPLAY itself. xcb_connect returns an
        // object even when it fails, so failure shows in xcb_connection_has_error, and the
        // destructor disconnects in either case.
        connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber_);
    }
    ~Transfer() {
        // The window id is still 0 when Run stopped before MakeWindow chose one.
        if (window_) xcb_destroy_window(connection_, window_);
        xcb_disconnect(connection_);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    Raw Run(TextFrom from, size_t maxBytes) {
        Raw raw;
        // The connection is tested first because MakeWindow reads the server's setup data, which a
        // failed connection does not have.
        if (xcb_connection_has_error(connection_) || !MakeWindow()) {
            raw.outcome = FetchedText::Outcome::NoAnswer;
            return raw;
        }
        // Wait cuts each deadline to this time, so it must be set before the first Convert. Left
        // at its default, the clock's epoch, it would end each wait at once.
        end_ = Clock::now() + kWholeTransfer;
        const char* name = from == TextFrom::Clipboard   ? "CLIPBOARD"
                           : from == TextFrom::Selection ? "PRIMARY"
                                                         : "XdndSelection";
        selection_ = Atom(name);
        property_ = Atom("QUILLMOOR_PASTE");
        incr_ = Atom("INCR");
        Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
        if (!owner || owner->owner == XCB_WINDOW_NONE) return raw;  // nothing to paste

        // What the owner offers, as atoms: only compared, never named, however many there are.
        std::array<xcb_atom_t, kTextTargets.size()> wanted{};
        for (size_t i = 0; i < wanted.size(); ++i)
            wanted[i] = Atom(kTextTargets[i]);
        std::vector<xcb_atom_t> tries;
        std::string list;
        xcb_atom_t type = XCB_ATOM_NONE;
        const auto offered = Convert(Atom("TARGETS"));
        if (offered == Answer::Late) {
            raw.outcome = FetchedText::Outcome::NoAnswer;
            return raw;
        }
        // The list may take 1 MiB, which is 262144 atoms of four bytes. A refused, oversized or
        // unreadable list leads to the else branch and does not end the fetch.
        if (offered == Answer::Given &&
            Read(list, 1 << 20, type, raw.outcome) == FetchedText::Outcome::Text) {
            const auto* atoms = reinterpret_cast<const xcb_atom_t*>(list.data());
            const size_t count = list.size() / sizeof(xcb_atom_t);
            // The outer loop runs over our own order, so the owner's order does not matter: an
            // owner listing STRING before UTF8_STRING is still asked for UTF8_STRING first. An
            // atom that could not be interned is NONE and must match nothing.
            for (const xcb_atom_t want : wanted) {
                for (size_t i = 0; i < count; ++i) {
                    if (atoms[i] == want && want != XCB_ATOM_NONE) {
                        tries.push_back(want);
                        break;
                    }
                }
            }
            // A fresh Raw is returned because reading the list has already set raw.outcome to
            // Text, which would pass for an empty text found.
            if (tries.empty()) return Raw{};  // no text among them (a picture alone)
        } else {
            // An owner that does not list its targets is asked for text outright.
            tries = {wanted[0], wanted[3]};
        }
        // Only a refusal moves on to the next target. The first one given decides the result, even
        // when its text turns out too long.
        for (const xcb_atom_t target : tries) {
            const auto given = Convert(target);
            if (given == Answer::Late) {
                raw.outcome = FetchedText::Outcome::NoAnswer;
                return raw;
            }
            if (given == Answer::Refused) continue;
            raw.bytes.clear();
            raw.outcome = FetchedText::Outcome::Nothing;
            if (Read(raw.bytes, maxBytes, type, raw.outcome) != FetchedText::Outcome::Text) {
                return raw;
            }
            // The indexes are places in kTextTargets: 3 is STRING, 4 is TEXT and 5 is text/html,
            // so a change of order there must be followed here. For TEXT the owner picks the
            // encoding and tells it by the property's type: STRING means Latin-1, and anything
            // else is decoded as UTF-8.
            if (target == wanted[5]) {
                raw.encoding = Raw::Encoding::Html;
            } else if (target == wanted[3] || (target == wanted[4] && type == XCB_ATOM_STRING)) {
                raw.encoding = Raw::Encoding::Latin1;
            }
            return raw;
        }
        // Each target was refused. As above, raw may still say Text from the list of targets.
        return Raw{};
    }

  private:
    enum class Answer { Given, Refused, Late };

    bool MakeWindow() {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        // The display name may end in a screen number, as in ":0.1". That screen's root becomes
        // the parent, and a number beyond the last screen runs the iterator out, which the next
        // line catches.
        for (int i = 0; i < screenNumber_ && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem == 0) return false;
        window_ = xcb_generate_id(connection_);
        // Without this mask the server sends no PropertyNotify, and a transfer in pieces would
        // wait for its first piece until the deadline.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screens.data->root, 0, 0, 1,
                          1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, &events);
        return xcb_connection_has_error(connection_) == 0;
    }

    xcb_atom_t Atom(const char* name) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // The next event that `wanted` picks, or null at the deadline, when the fetch is given up or
    // the connection broke.
    template <typename Wanted>
    Event Wait(Wanted wanted, Clock::time_point deadline) {
        // The caller's deadline never outlasts the whole transfer: with one second of that left, a
        // longer answer time shrinks to one second.
        deadline = std::min(deadline, end_);
        // The conversion request has no reply to wait for, so it could stay in XCB's buffer and
        // the owner would never hear of it.
        xcb_flush(connection_);
        for (;;) {
            // The queue is emptied before poll() because reading a reply may already have taken
            // events off the socket, and poll() would then sleep although the event is here.
            // Events not picked are dropped, among them the notice of the owner's first write to
            // the property, which Read must not take for the next piece.
            while (Event event{xcb_poll_for_event(connection_)}) {
                if (wanted(event.get())) return event;
            }
            if (xcb_connection_has_error(connection_)) return nullptr;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The time left is cut to whole milliseconds, so 0.6 ms counts as expired instead of
            // making poll() return at once again and again.
            if (left.count() <= 0) return nullptr;
            std::array<pollfd, 2> fds{
                {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_, POLLIN, 0}}};
            if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 &&
                errno != EINTR) {
                return nullptr;
            }
            // The fetch was given up. The caller sees the same null as for a deadline, and
            // SelectionFetch then checks GivenUp before it delivers anything.
            if (fds[1].revents) return nullptr;
        }
    }

    Answer Convert(xcb_atom_t target) {
        // What an earlier conversion left in the property goes first, so that Read cannot take it
        // for this answer.
        xcb_delete_property(connection_, window_, property_);
        xcb_convert_selection(connection_, window_, selection_, target, property_,
                              XCB_CURRENT_TIME);
        const Event event = Wait(
            [&](xcb_generic_event_t* e) {
                // The top bit marks an event sent by another client, as the owner's
                // SelectionNotify is, so it is masked off before the comparison.
                if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
                const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                return n->requestor == window_ && n->selection == selection_;
            },
            Clock::now() + kAnswerTime);
        if (!event) return Answer::Late;
        const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
        return n->property == XCB_ATOM_NONE ? Answer::Refused : Answer::Given;
    }

    // Takes the property the owner wrote the answer into (and deletes it), piece by piece when it
    // comes in pieces. More than `maxBytes` ends the transfer at once.
    FetchedText::Outcome Read(std::string& out, size_t maxBytes, xcb_atom_t& type,
                              FetchedText::Outcome& outcome) {
        // Appends what the property holds; false when the transfer is over for good.
        auto take = [&](bool& incremental, int& length) -> bool {
            // The length is asked for in words of four bytes, just past the limit: 44 bytes give
            // 12 words, or 48 bytes. A property of 48 bytes then arrives whole and fails the size
            // check, and a longer one shows in bytes_after.
            const auto words = static_cast<uint32_t>(std::min<size_t>(maxBytes / 4 + 1, 1u << 28));
            Reply<xcb_get_property_reply_t> reply(
                xcb_get_property_reply(connection_,
                                       xcb_get_property(connection_, 1, window_, property_,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, words),
                                       nullptr));
            if (!reply) {
                outcome = FetchedText::Outcome::NoAnswer;
                return false;
            }
            incremental = reply->type == incr_;
            length = xcb_get_property_value_length(reply.get());
            // An INCR property holds a size hint and no text, so it must not be appended.
            if (incremental) return true;
            if (reply->bytes_after > 0 || out.size() + static_cast<size_t>(length) > maxBytes) {
                outcome = FetchedText::Outcome::TooLong;
                return false;
            }
            if (reply->type != XCB_ATOM_NONE) type = reply->type;
            out.append(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<size_t>(length));
            return true;
        };
        bool incremental = false;
        int length = 0;
        if (!take(incremental, length)) return outcome;
        // The deletion above asked for the first piece; an empty piece ends the transfer.
        while (incremental) {
            const Event event = Wait(
                [&](xcb_generic_event_t* e) {
                    if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
                    const auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
                    // Our own deletions of the property raise this event too, with the state
                    // "deleted". Taking one for a piece would read an empty property and end the
                    // transfer too early.
                    return n->window == window_ && n->atom == property_ &&
                           n->state == XCB_PROPERTY_NEW_VALUE;
                },
                Clock::now() + kAnswerTime);
            if (!event) {
                outcome = FetchedText::Outcome::NoAnswer;
                return outcome;
            }
            bool again = false;
            if (!take(again, length)) return outcome;
            if (length == 0) break;
        }
        outcome = FetchedText::Outcome::Text;
        return outcome;
    }

    int wake_;
    int screenNumber_ = 0;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t property_ = XCB_ATOM_NONE;
    xcb_atom_t incr_ = XCB_ATOM_NONE;
    Clock::time_point end_;
};

// The raw bytes were limited on the wire, but the limit in characters can be applied only here,
// once the encoding and any HTML tags are gone.
FetchedText Decode(const Raw& raw, qsizetype maxCharacters) {
    FetchedText fetched;
    fetched.outcome = raw.outcome;
    if (raw.outcome != FetchedText::Outcome::Text) return fetched;
    const auto size = static_cast<qsizetype>(raw.bytes.size());
    switch (raw.encoding) {
        case Raw::Encoding::Utf8:
            fetched.text = QString::fromUtf8(raw.bytes.data(), size);
            break;
        case Raw::Encoding::Latin1:
            fetched.text = QString::fromLatin1(raw.bytes.data(), size);
            break;
        case Raw::Encoding::Html: {
            // Browsers hand over their HTML in UTF-16, with a byte order mark.
            const bool utf16 = size >= 2 && ((raw.bytes[0] == '\xff' && raw.bytes[1] == '\xfe') ||
                                             (raw.bytes[0] == '\xfe' && raw.bytes[1] == '\xff'));
            // fromUtf16 takes the byte order from the mark, so both orders work, and an odd last
            // byte is left out: 7 bytes make 3 units, the mark included.
            const QString html =
                utf16 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.bytes.data()),
                                           size / 2)
                      : QString::fromUtf8(raw.bytes.data(), size);
            fetched.text = QTextDocumentFragment::fromHtml(html).toPlainText();
            break;
        }
    }
    // The count is in UTF-16 units, so a character outside the basic plane counts as two. With a
    // limit of 10, 44 ASCII letters pass the byte limit of 44 and are refused here. A long text is
    // dropped whole, never cut short.
    if (fetched.text.size() > maxCharacters) {
        fetched.outcome = FetchedText::Outcome::TooLong;
        fetched.text.clear();
    }
    return fetched;
}

class SelectionFetch final : public ThreadedFetch {
  public:
    SelectionFetch(std::string display, TextFrom from, qsizetype maxCharacters, QObject* context,
                   std::function<void(const FetchedText&)> done) {
        // The QPointer turns null when the context is destroyed, which may happen while the thread
        // is still fetching.
        const QPointer<QObject> receiver(context);
        if (!CanWait()) {
            Answer(receiver, std::move(done), [] {
                return FetchedText{FetchedText::Outcome::NoAnswer, {}};
            });
            return;
        }
        // UTF-8 takes up to four bytes a character; the characters are counted once decoded.
        const size_t maxBytes = static_cast<size_t>(maxCharacters) * 4 + 4;
        Start([this, display = std::move(display), from, maxBytes, maxCharacters, receiver,
               done = std::move(done)]() mutable {
            Raw raw;
            {
                // The inner block closes the connection before the answer is handed over.
                Transfer transfer(display, Wake());
                raw = transfer.Run(from, maxBytes);
            }
            if (GivenUp()) return;
            Answer(receiver, std::move(done),
                   [raw = std::move(raw), maxCharacters] { return Decode(raw, maxCharacters); });
        });
    }
    // The work on the thread uses this object, so it is given up before any part of the object is
    // destroyed.
    ~SelectionFetch() override { GiveUp(); }
    SelectionFetch(const SelectionFetch&) = delete;
    SelectionFetch& operator=(const SelectionFetch&) = delete;
};

class SelectionFetcher final : public TextFetcher {
  public:
    std::unique_ptr<TextFetch> Start(TextFrom from, qsizetype maxCharacters, QObject* context,
                                     std::function<void(const FetchedText&)> done) override {
        // DISPLAY is read anew for each fetch and handed to the thread as its own string.
        return std::make_unique<SelectionFetch>(qEnvironmentVariable("DISPLAY").toStdString(), from,
                                                maxCharacters, context, std::move(done));
    }
};

}  // namespace
#endif

// The Wayland fetcher goes first whenever there is one. Callers must expect null, which comes back
// on another platform or in a build without XCB.
std::unique_ptr<TextFetcher> NewSelectionFetcher() {
    if (auto wayland = NewWaylandFetcher()) return wayland;
#ifdef QUILLMOOR_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return std::make_unique<SelectionFetcher>();
#endif
    return nullptr;
}

}  // namespace quillmoor
