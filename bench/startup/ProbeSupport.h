#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// What every start-up probe does around its own measurement: watch the X
// display for the program's windows, start the program, press the panel's
// hot key through the X test extension, and read the program's process tree
// from /proc.
namespace morlane::probe {

// A display whose top-level maps and unmaps are watched (before the program
// starts, so its first map is seen).
struct WatchedDisplay {
    xcb_connection_t* x = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t pidAtom = 0;
};

// The display named `name` (null: $DISPLAY); nullopt when it cannot be
// reached.
std::optional<WatchedDisplay> watchDisplay(const char* name = nullptr);

// Starts `program` (its arguments follow, null-ended) in a child process;
// `who` prefixes the message of a failed exec.
pid_t startProgram(char** program, const char* who);

// The key codes of the panel's hot key, Ctrl+Alt+Space; zero where the
// keyboard has no such key.
struct HotKey {
    xcb_keycode_t control = 0;
    xcb_keycode_t alt = 0;
    xcb_keycode_t space = 0;

    bool complete() const { return control && alt && space; }
};

HotKey hotKeyCodes(xcb_connection_t* x);
// Whether another client holds the hot key: this one's grab is refused.
bool hotKeyIsHeld(xcb_connection_t* x, xcb_window_t root, const HotKey& keys);
// Waits until the program has taken its hot key (it does once the panel is
// up); false when it has not within `bound`.
bool waitForHotKeyHeld(const WatchedDisplay& display, const HotKey& keys,
                       std::chrono::seconds bound);
void press(xcb_connection_t* x, xcb_window_t root, const HotKey& keys);

// The process and every process below it.
std::vector<pid_t> processTree(pid_t root);
// The proportional set size of the whole tree, in kB.
long treePssKilobytes(pid_t root);

// One process of the tree: what it is (the web engine's processes by their
// --type, others by their program's name), its proportional set size and
// the memory only it maps (private), in kB. The private figure does not move
// when other programs on the machine map the same libraries, as the
// proportional one does.
struct ProcessMemory {
    pid_t pid = 0;
    std::string kind;
    long pssKilobytes = 0;
    long privateKilobytes = 0;
};
std::vector<ProcessMemory> treeMemory(pid_t root);

}  // namespace morlane::probe
