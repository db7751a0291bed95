// org.freedesktop.ScreenSaver on the session bus, the name video players
// and browsers ask to keep the screen on. Where nobody owns it the watcher
// serves it (Inhibit, UnInhibit, GetActive at /org/freedesktop/ScreenSaver
// and /ScreenSaver), and an inhibit ends when its caller leaves the bus. The
// name is taken so that a desktop's own service may replace the watcher;
// the watcher then keeps the inhibits it already granted and asks the
// desktop's power management (Plasma's PolicyAgent) for the rest.
#pragma once
#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>

#include "bus/InhibitorTable.h"
#include "ThrottledLine.h"

namespace idle {

class ScreenSaverService {
public:
    explicit ScreenSaverService(sd_bus* bus) : m_bus(bus) {}
    ~ScreenSaverService();
    ScreenSaverService(const ScreenSaverService&) = delete;
    ScreenSaverService& operator=(const ScreenSaverService&) = delete;

    // Serves the objects and asks for the name (queued behind an owner that
    // has it already). False when the bus refuses either (*why).
    bool Start(std::string* why);
    // Every NameOwnerChanged of the bus, handed on by the watcher's bus part.
    void OwnerChanged(const std::string& name, const std::string& before, const std::string& after);
    // Whether the watcher owns the name now.
    bool Owned() const { return m_owned; }
    // Who holds the saver off now: "" when nobody does, else one phrase,
    // kept until the inhibitors change (the loop asks at each turn).
    const std::string& Inhibitor();
    // The longest wait in ms before Inhibitor() may say otherwise without a
    // message coming (-1: none).
    int PrepareWait() const;
    // Whether a saver of ours shows (GetActive, and ActiveChanged on change).
    void SetActive(bool active);

private:
    static const sd_bus_vtable kVtable[];
    static int OnInhibit(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnUnInhibit(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnGetActive(sd_bus_message* m, void* self, sd_bus_error* error);
    // The desktop's power management's answer (Plasma), "" when it has none.
    const std::string& DesktopInhibitor();
    void TableChanged();
    bool AwaitingAnswer(uint64_t nowMs) const;
    void SayOwnerChanged(bool owned, const std::string& after);
    void AskDesktop(size_t name);
    static int OnDesktopAnswer(sd_bus_message* m, void* self, sd_bus_error*);

    sd_bus* m_bus;
    sd_bus_slot* m_objects[2] = {nullptr, nullptr};
    std::string m_unique;  // this connection's unique name
    bool m_owned = false;
    bool m_active = false;
    uint64_t m_desktopAskedMs = 0;  // MonotonicMs
    sd_bus_slot* m_desktopCall = nullptr;  // while the desktop is asked
    size_t m_desktopName = 0;              // which of its names is asked
    std::string m_desktopAnswer;
    InhibitorTable m_table;
    std::string m_heldBy;  // the phrase for the table's one holder, "" when empty
    ThrottledLine m_passedLine, m_backLine;
};

}  // namespace idle
