// src/idle/sources: how the watcher learns that the session is idle, one
// source per kind of desktop (Sources.h tries them in order), and the
// desktop's own blank delay against the timeout (BlankDelay.h).
//
// One way of learning that the user's session has been idle for the watcher's
// timeout, and that the user came back: a Wayland idle protocol, the GNOME
// compositor's idle monitor on the session bus, or the X server's idle
// counter. The watcher takes the first source that answers at start, polls
// its descriptor with its own, and hears back through IdleEvents.
#pragma once
#include <memory>
#include <string>

namespace idle {

// What a source tells the watcher. Both may come more than once; the watcher
// acts on the changes only.
class IdleEvents {
public:
    virtual ~IdleEvents() = default;
    virtual void Idled() = 0;    // the session has been idle for the timeout
    virtual void Resumed() = 0;  // the user touched the mouse or keyboard again
};

class IdleSource {
public:
    virtual ~IdleSource() = default;
    // How the source is named in messages ("ext-idle-notify-v1", ...).
    virtual const char* Name() const = 0;
    // The descriptor to poll for input, -1 for none.
    virtual int Descriptor() = 0;
    // Just before the poll: sends what is queued, and gives the longest wait
    // in milliseconds the source can bear (-1: no limit of its own).
    virtual int PrepareWait() = 0;
    // After the poll (input, or its wait ran out): reads and reports. False
    // when the source is gone for good (compositor, bus or server lost).
    virtual bool Dispatch() = 0;
    // Whether something the source's own idle events do not account for holds
    // the saver off now (on GNOME: an inhibitor registered with the session).
    virtual bool Inhibited() { return false; }
    // Whether the question behind Inhibited() is on its way and still within
    // the short grace the watcher waits for its answer before a start.
    virtual bool Asking() { return false; }
    // The desktop's own screen-blank delay in seconds, 0 when it has none or
    // it is unknown.
    virtual unsigned BlankDelaySeconds() { return 0; }
};

// Each returns NULL when its source does not answer in this session, and
// then says why in *why (one phrase, for the "tried ..." line).
std::unique_ptr<IdleSource> ConnectWaylandIdle(unsigned seconds, IdleEvents& events, std::string* why);
std::unique_ptr<IdleSource> ConnectGnomeIdle(unsigned seconds, IdleEvents& events, std::string* why);
std::unique_ptr<IdleSource> ConnectX11Idle(unsigned seconds, IdleEvents& events, std::string* why);

}  // namespace idle
