// A small X client for the random-input run, for what xdotool cannot do:
//   x_probe ping WINDOW [MS]   asks the window's own event loop for an answer (_NET_WM_PING) and
//                              exits 0 when it comes within MS milliseconds (2000), else 1
//   x_probe close WINDOW       asks the window to close, as a window manager's close button does
// WINDOW is an X window id in decimal or 0x hex. Usage errors exit with 2.
#include <xcb/xcb.h>

#include <poll.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

void SendProtocol(xcb_connection_t* c, xcb_window_t window, xcb_atom_t protocol, uint32_t token) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = protocol;
    event.data.data32[1] = token;
    event.data.data32[2] = window;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// While this client holds the redirection of the root window (there is no window manager in the
// test's X server), it grants every request to map, move or restack a window at once.
bool GrantRequest(xcb_connection_t* c, xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
        case XCB_MAP_REQUEST:
            xcb_map_window(c, reinterpret_cast<xcb_map_request_event_t*>(event)->window);
            return true;
        case XCB_CONFIGURE_REQUEST: {
            const auto* r = reinterpret_cast<xcb_configure_request_event_t*>(event);
            uint32_t values[7];
            int n = 0;
            if (r->value_mask & XCB_CONFIG_WINDOW_X) values[n++] = static_cast<uint32_t>(r->x);
            if (r->value_mask & XCB_CONFIG_WINDOW_Y) values[n++] = static_cast<uint32_t>(r->y);
            if (r->value_mask & XCB_CONFIG_WINDOW_WIDTH) values[n++] = r->width;
            if (r->value_mask & XCB_CONFIG_WINDOW_HEIGHT) values[n++] = r->height;
            if (r->value_mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values[n++] = r->border_width;
            if (r->value_mask & XCB_CONFIG_WINDOW_SIBLING) values[n++] = r->sibling;
            if (r->value_mask & XCB_CONFIG_WINDOW_STACK_MODE) values[n++] = r->stack_mode;
            xcb_configure_window(c, r->window, r->value_mask, values);
            return true;
        }
        case XCB_CIRCULATE_REQUEST: {
            const auto* r = reinterpret_cast<xcb_circulate_request_event_t*>(event);
            xcb_circulate_window(c, r->place, r->window);
            return true;
        }
        default:
            return false;
    }
}

// The window answers a ping by sending it back to the root window for the window manager, that
// is, for the client that holds the root's redirection. So this client holds it while it waits
// (unless a window manager does), granting what it is asked meanwhile.
int Ping(xcb_connection_t* c, xcb_screen_t* screen, xcb_window_t window, int ms) {
    const uint32_t redirect =
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    if (xcb_generic_error_t* error = xcb_request_check(
            c,
            xcb_change_window_attributes_checked(c, screen->root, XCB_CW_EVENT_MASK, &redirect))) {
        std::free(error);
        std::fprintf(stderr, "x_probe: a window manager runs; it answers pings itself\n");
        return 2;
    }
    const xcb_atom_t ping = Atom(c, "_NET_WM_PING");
    const auto start = std::chrono::steady_clock::now();
    const uint32_t token = static_cast<uint32_t>(start.time_since_epoch().count());
    SendProtocol(c, window, ping, token);
    int status = 1;
    auto drain = [&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if (!GrantRequest(c, event) && (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (m->data.data32[0] == ping && m->data.data32[1] == token &&
                    m->data.data32[2] == window) {
                    status = 0;
                }
            }
            std::free(event);
        }
        xcb_flush(c);
    };
    for (;;) {
        drain();
        if (status == 0 || xcb_connection_has_error(c)) break;
        const int left =
            ms - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
        if (left <= 0) break;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, left);
    }
    // Let go of the redirection, then grant what came in before the server knew.
    const uint32_t none = 0;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &none);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    drain();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "ping") != 0 && std::strcmp(argv[1], "close") != 0)) {
        std::fprintf(stderr, "usage: x_probe ping WINDOW [MS] | x_probe close WINDOW\n");
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "x_probe: cannot connect to the X server\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    int status = 0;
    if (std::strcmp(argv[1], "ping") == 0) {
        status = Ping(c, screen, window, argc > 3 ? std::atoi(argv[3]) : 2000);
    } else {
        SendProtocol(c, window, Atom(c, "WM_DELETE_WINDOW"), XCB_CURRENT_TIME);
    }
    // A round trip before leaving: an X server that sees this client hang up may drop what it has
    // not read from it yet, and the close (or the end of the ping's redirection) with it. The
    // answer to a later request means every earlier one has been carried out.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return status;
}
