// A hostile program on the X clipboard, for the tests of pasting into the game's log. It owns the
// clipboard and the primary selection (or drags text onto a window) and hands its text over badly:
//
//   x_owner silent               never answers a request
//   x_owner stall                offers text, begins a piecewise transfer and stops after a piece
//   x_owner big BYTES            offers BYTES of text, in pieces of 64 KiB as big texts go
//   x_owner targets COUNT TEXT   offers TEXT among COUNT targets, all but one of no use
//   x_owner drag X Y BYTES       drags BYTES of text over the window at root X, Y, lingers there
//                                a moment, and drops it; serves the drop as "big" does
//
// It prints "ready" once it owns what it offers, then a line "asked" for every request for the
// text itself (the list of targets is not counted), and for a drag "finished" with whether the
// drop was taken ("finished 1") when the target says so. It runs until it is stopped.
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

xcb_connection_t* c = nullptr;
xcb_screen_t* screen = nullptr;
xcb_window_t me = 0;

xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

constexpr size_t kPiece = 64 * 1024;

// A transfer in pieces under way: the requestor's property gets the next piece each time it
// deletes the last one.
struct Piecewise {
    xcb_atom_t property;
    xcb_atom_t type;
    size_t sent;
    bool stalls;
};

struct Owner {
    std::string mode;
    std::string text;
    size_t count = 0;  // targets offered, for "targets"
    std::vector<xcb_atom_t> junk;
    std::map<xcb_window_t, Piecewise> piecewise;
    xcb_atom_t targets = Atom("TARGETS");
    xcb_atom_t utf8 = Atom("UTF8_STRING");
    xcb_atom_t incr = Atom("INCR");

    void Notify(const xcb_selection_request_event_t* r, xcb_atom_t property) {
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = r->time;
        n.requestor = r->requestor;
        n.selection = r->selection;
        n.target = r->target;
        n.property = property;
        xcb_send_event(c, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char*>(&n));
    }

    void Request(const xcb_selection_request_event_t* r) {
        if (mode == "silent") return;
        const xcb_atom_t property = r->property == XCB_ATOM_NONE ? r->target : r->property;
        if (r->target == targets) {
            std::vector<xcb_atom_t> list = junk;
            list.push_back(targets);
            list.push_back(utf8);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, property, XCB_ATOM_ATOM, 32,
                                static_cast<uint32_t>(list.size()), list.data());
            Notify(r, property);
            return;
        }
        if (r->target != utf8) {
            Notify(r, XCB_ATOM_NONE);
            return;
        }
        Say("asked");
        if (text.size() <= kPiece && mode != "stall") {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, property, utf8, 8,
                                static_cast<uint32_t>(text.size()), text.data());
            Notify(r, property);
            return;
        }
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, r->requestor, XCB_CW_EVENT_MASK, &events);
        const auto size = static_cast<uint32_t>(text.size());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, property, incr, 32, 1, &size);
        piecewise[r->requestor] = {property, utf8, 0, mode == "stall"};
        Notify(r, property);
    }

    // The requestor took the last piece (deleted the property): the next one, an empty one at the
    // end, or nothing for ever when stalling after the first.
    void Deleted(const xcb_property_notify_event_t* p) {
        auto it = piecewise.find(p->window);
        if (it == piecewise.end() || p->atom != it->second.property ||
            p->state != XCB_PROPERTY_DELETE) {
            return;
        }
        Piecewise& t = it->second;
        if (t.stalls && t.sent > 0) return;
        const size_t length = std::min(kPiece, text.size() - t.sent);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, p->window, t.property, t.type, 8,
                            static_cast<uint32_t>(length), text.data() + t.sent);
        t.sent += length;
        if (length == 0) piecewise.erase(it);
    }
};

xcb_generic_event_t* Next(int ms) {
    xcb_flush(c);
    if (xcb_generic_event_t* event = xcb_poll_for_event(c)) return event;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    if (poll(&fd, 1, ms) <= 0) return nullptr;
    return xcb_poll_for_event(c);
}

void Serve(Owner& owner, xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
            owner.Request(reinterpret_cast<xcb_selection_request_event_t*>(event));
            break;
        case XCB_PROPERTY_NOTIFY:
            owner.Deleted(reinterpret_cast<xcb_property_notify_event_t*>(event));
            break;
        default:
            break;
    }
}

void Send(xcb_window_t to, xcb_atom_t type, uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3,
          uint32_t d4) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = to;
    m.type = type;
    m.data.data32[0] = d0;
    m.data.data32[1] = d1;
    m.data.data32[2] = d2;
    m.data.data32[3] = d3;
    m.data.data32[4] = d4;
    xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char*>(&m));
}

// The top-level window at root x, y: the last mapped child of the root that holds the point.
xcb_window_t WindowAt(int x, int y) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree) return 0;
    xcb_window_t found = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
        if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE && x >= g->x && y >= g->y &&
            x < g->x + g->width && y < g->y + g->height) {
            found = children[i];
        }
        std::free(a);
        std::free(g);
    }
    std::free(tree);
    return found;
}

int Drag(Owner& owner, int x, int y) {
    const xcb_atom_t selection = Atom("XdndSelection");
    const xcb_atom_t enter = Atom("XdndEnter");
    const xcb_atom_t position = Atom("XdndPosition");
    const xcb_atom_t status = Atom("XdndStatus");
    const xcb_atom_t drop = Atom("XdndDrop");
    const xcb_atom_t finished = Atom("XdndFinished");
    const xcb_atom_t copy = Atom("XdndActionCopy");
    xcb_set_selection_owner(c, me, selection, XCB_CURRENT_TIME);
    const xcb_window_t target = WindowAt(x, y);
    if (!target) {
        std::fprintf(stderr, "x_owner: no window at %d, %d\n", x, y);
        return 1;
    }
    Say("ready");
    Send(target, enter, me, 5u << 24, owner.utf8, Atom("text/plain;charset=utf-8"), XCB_ATOM_NONE);
    // Hovers a while, moving a little, as a hand does; the target answers each position.
    for (int step = 0; step < 8; ++step) {
        Send(target, position, me, 0, static_cast<uint32_t>(((x + step) << 16) | (y & 0xffff)),
             XCB_CURRENT_TIME, copy);
        for (int waited = 0; waited < 20; ++waited) {
            xcb_generic_event_t* event = Next(50);
            if (!event) continue;
            const bool answered =
                (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                reinterpret_cast<xcb_client_message_event_t*>(event)->type == status;
            Serve(owner, event);
            std::free(event);
            if (answered) break;
        }
    }
    Send(target, drop, me, 0, XCB_CURRENT_TIME, 0, 0);
    for (;;) {
        xcb_generic_event_t* event = Next(1000);
        if (!event) {
            if (xcb_connection_has_error(c)) return 1;
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (m->type == finished) {
                std::printf("finished %u\n", m->data.data32[1] & 1);
                std::fflush(stdout);
            }
        }
        Serve(owner, event);
        std::free(event);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool known = (mode == "silent" && argc == 2) || (mode == "stall" && argc == 2) ||
                       (mode == "big" && argc == 3) || (mode == "targets" && argc == 4) ||
                       (mode == "drag" && argc == 5);
    if (!known) {
        std::fprintf(stderr,
                     "usage: x_owner silent | stall | big BYTES | targets COUNT TEXT | "
                     "drag X Y BYTES\n");
        return 2;
    }
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "x_owner: cannot connect to the X server\n");
        return 1;
    }
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    me = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, me, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);

    Owner owner;
    owner.mode = mode;
    owner.text = "a stalled paste";
    if (mode == "big" || mode == "drag") {
        owner.text.assign(std::strtoul(argv[argc - 1], nullptr, 10), 'b');
    } else if (mode == "targets") {
        owner.count = std::strtoul(argv[2], nullptr, 10);
        owner.text = argv[3];
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (size_t i = 0; i + 2 < owner.count; ++i) {
            const std::string name = "x-owner-junk-" + std::to_string(i);
            cookies.push_back(
                xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()));
        }
        for (const auto cookie : cookies) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
            if (reply) owner.junk.push_back(reply->atom);
            std::free(reply);
        }
    }
    if (mode == "drag") return Drag(owner, std::atoi(argv[2]), std::atoi(argv[3]));

    for (const char* name : {"CLIPBOARD", "PRIMARY"})
        xcb_set_selection_owner(c, me, Atom(name), XCB_CURRENT_TIME);
    Say("ready");
    for (;;) {
        xcb_generic_event_t* event = Next(1000);
        if (!event) {
            if (xcb_connection_has_error(c)) return 1;
            continue;
        }
        Serve(owner, event);
        std::free(event);
    }
}
