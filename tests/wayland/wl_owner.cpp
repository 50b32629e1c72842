// A program that takes the Wayland clipboard and then never hands its text over: it offers text,
// and keeps every pipe it is asked to write into open without writing a byte. It says "ready" on
// stdout once the compositor has its offer, and runs until it is ended.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

wl_seat* seat = nullptr;
wl_data_device_manager* manager = nullptr;
std::vector<int> kept;  // the pipes it was asked to write into

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, "wl_seat") == 0 && !seat) {
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, "wl_data_device_manager") == 0) {
        manager = static_cast<wl_data_device_manager*>(
            wl_registry_bind(registry, name, &wl_data_device_manager_interface, 1));
    }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {OnGlobal, OnGlobalRemove};

void OnTarget(void*, wl_data_source*, const char*) {}
void OnSend(void*, wl_data_source*, const char*, int fd) {
    kept.push_back(fd);
}
void OnCancelled(void*, wl_data_source*) {}
const wl_data_source_listener kSource = {OnTarget, OnSend, OnCancelled, nullptr, nullptr, nullptr};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wl_owner: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, nullptr);
    wl_display_roundtrip(display);
    if (!seat || !manager) {
        std::fprintf(stderr, "wl_owner: the compositor has no seat or no clipboard\n");
        return 1;
    }
    wl_data_device* device = wl_data_device_manager_get_data_device(manager, seat);
    wl_data_source* source = wl_data_device_manager_create_data_source(manager);
    wl_data_source_add_listener(source, &kSource, nullptr);
    wl_data_source_offer(source, "text/plain;charset=utf-8");
    wl_data_source_offer(source, "text/plain");
    wl_data_device_set_selection(device, source, 0);
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}
