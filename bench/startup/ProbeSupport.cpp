#include "bench/startup/ProbeSupport.h"

#include <dirent.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "bench/startup/XWindowWatch.h"

namespace morlane::probe {

namespace {

constexpr std::uint32_t keysymControl = 0xffe3;
constexpr std::uint32_t keysymAlt = 0xffe9;
constexpr std::uint32_t keysymSpace = 0x20;

}  // namespace

std::optional<WatchedDisplay> watchDisplay(const char* name) {
    xcb_connection_t* x = xcb_connect(name, nullptr);
    if (xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        return std::nullopt;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &rootEvents);
    const xcb_atom_t pidAtom = atom(x, "_NET_WM_PID");
    xcb_flush(x);
    return WatchedDisplay{x, root, pidAtom};
}

pid_t startProgram(char** program, const char* who) {
    const pid_t child = fork();
    if (child == 0) {
        execvp(program[0], program);
        std::fprintf(stderr, "%s: exec %s: ", who, program[0]);
        std::perror(nullptr);
        _exit(127);
    }
    return child;
}

HotKey hotKeyCodes(xcb_connection_t* x) {
    const xcb_setup_t* setup = xcb_get_setup(x);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XReply<xcb_get_keyboard_mapping_reply_t> reply(
        xcb_get_keyboard_mapping_reply(
            x, xcb_get_keyboard_mapping(x, setup->min_keycode, static_cast<uint8_t>(count)),
            nullptr),
        &std::free);
    HotKey keys;
    if (!reply) return keys;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int perCode = reply->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        const xcb_keysym_t sym = syms[code * perCode];
        const auto keycode = static_cast<xcb_keycode_t>(setup->min_keycode + code);
        if (sym == keysymControl && !keys.control) keys.control = keycode;
        if (sym == keysymAlt && !keys.alt) keys.alt = keycode;
        if (sym == keysymSpace && !keys.space) keys.space = keycode;
    }
    return keys;
}

// Alt is the first extra modifier on the virtual display's keyboard.
bool hotKeyIsHeld(xcb_connection_t* x, xcb_window_t root, const HotKey& keys) {
    const uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    auto cookie = xcb_grab_key_checked(x, 1, root, modifiers, keys.space, XCB_GRAB_MODE_ASYNC,
                                       XCB_GRAB_MODE_ASYNC);
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(x, cookie),
                                                                     &std::free);
    if (!error) {
        xcb_ungrab_key(x, keys.space, root, modifiers);
        xcb_flush(x);
    }
    return error != nullptr;
}

bool waitForHotKeyHeld(const WatchedDisplay& display, const HotKey& keys,
                       std::chrono::seconds bound) {
    const auto until = Clock::now() + bound;
    while (!hotKeyIsHeld(display.x, display.root, keys)) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void press(xcb_connection_t* x, xcb_window_t root, const HotKey& keys) {
    for (xcb_keycode_t code : {keys.control, keys.alt, keys.space})
        xcb_test_fake_input(x, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, root, 0, 0, 0);
    for (xcb_keycode_t code : {keys.space, keys.alt, keys.control})
        xcb_test_fake_input(x, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(x);
}

std::vector<pid_t> processTree(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = std::atoi(entry->d_name);
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            parents.emplace_back(pid, parent);
        }
        closedir(proc);
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == tree[i]) tree.push_back(pid);
    return tree;
}

namespace {

// The engine's processes by their --type: a zygote's children rewrite
// their command line as one string, so it is searched whole.
std::string processKind(pid_t pid) {
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string command((std::istreambuf_iterator<char>(cmdline)), {});
    std::replace(command.begin(), command.end(), '\0', ' ');
    if (const auto type = command.find("--type="); type != std::string::npos)
        return command.substr(type + 7, command.find(' ', type) - type - 7);
    const std::string program = command.substr(0, command.find(' '));
    return program.substr(program.rfind('/') + 1);
}

}  // namespace

std::vector<ProcessMemory> treeMemory(pid_t root) {
    std::vector<ProcessMemory> tree;
    for (pid_t pid : processTree(root)) {
        ProcessMemory process{.pid = pid, .kind = processKind(pid)};
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);) {
            if (line.rfind("Pss:", 0) == 0)
                process.pssKilobytes += std::atol(line.c_str() + 4);
            else if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)
                process.privateKilobytes += std::atol(line.c_str() + line.find(':') + 1);
        }
        tree.push_back(std::move(process));
    }
    return tree;
}

long treePssKilobytes(pid_t root) {
    long total = 0;
    for (const auto& process : treeMemory(root)) total += process.pssKilobytes;
    return total;
}

}  // namespace morlane::probe
