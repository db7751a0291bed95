// A black cover over every output that the watcher holds under its saver
// while the session may lock on the user's return: when the saver ends at
// the key, the cover stays until the lock screen is up (or the lock is given
// up), so the desktop never shows in between. It takes no input and no grab,
// so the locker gets the keyboard. X11: one override-redirect window over
// the whole root (every monitor), mapped before the saver's. Wayland: on
// each output a layer-shell surface, or, where the compositor has no layer
// shell (mutter, GNOME Shell), a fullscreen xdg toplevel, made before the
// saver's.
#pragma once
#include <memory>
#include <string>

struct wl_display;

namespace idle {

class LockCover {
public:
    virtual ~LockCover() = default;
    // The watcher's loop serves the cover's connection while it stands
    // (the compositor may ping a toplevel): its descriptor (-1: none),
    // what is queued sent before the poll, and what came read after it.
    virtual int Descriptor() const { return -1; }
    virtual void Flush() {}
    virtual void Pump() {}
};

// The cover shown on the session's display (chosen as the saver chooses
// it); NULL with why where none can be shown. It goes when destroyed.
// On Wayland it is never an X window, which would stand above the saver's
// surfaces, or nowhere.
std::unique_ptr<LockCover> ShowLockCover(std::string* why);
std::unique_ptr<LockCover> ShowX11LockCover(std::string* why);
// Takes the connection, whatever comes of it.
std::unique_ptr<LockCover> ShowWaylandLockCover(wl_display* display, std::string* why);

}  // namespace idle
