#include "bus/ScreenSaverService.h"

#include <cstdio>

#include "bus/BusCalls.h"
#include "EventLoop.h"
#include "MessageOutput.h"

namespace idle {

namespace {

const char kName[] = "org.freedesktop.ScreenSaver";
const char kInterface[] = "org.freedesktop.ScreenSaver";
// Applications use either path; both serve the same table.
const char* const kPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};

// Plasma's power management keeps every inhibition, the ones its own
// org.freedesktop.ScreenSaver and the portal grant among them; 4 is the
// policy "change screen settings" that keeping the screen on takes.
const char* const kPolicyAgentNames[] = {"org.kde.Solid.PowerManagement.PolicyAgent",
                                         "org.kde.Solid.PowerManagement"};
const char kPolicyAgentPath[] = "/org/kde/Solid/PowerManagement/PolicyAgent";
const char kPolicyAgentInterface[] = "org.kde.Solid.PowerManagement.PolicyAgent";
const uint32_t kChangeScreenSettings = 4;
const uint64_t kAnswerGraceMs = 80;

}  // namespace

const sd_bus_vtable ScreenSaverService::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ss", "u", OnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("UnInhibit", "u", "", OnUnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetActive", "", "b", OnGetActive, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ActiveChanged", "b", 0),
    SD_BUS_VTABLE_END};

ScreenSaverService::~ScreenSaverService() {
    for (sd_bus_slot*& slot : m_objects) slot = sd_bus_slot_unref(slot);
    m_desktopCall = sd_bus_slot_unref(m_desktopCall);
}

bool ScreenSaverService::Start(std::string* why) {
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(m_bus, &unique) >= 0 && unique != nullptr) m_unique = unique;
    for (size_t i = 0; i < 2; ++i) {
        if (sd_bus_add_object_vtable(m_bus, &m_objects[i], kPaths[i], kInterface, kVtable, this) < 0) {
            *why = std::string("cannot serve ") + kPaths[i];
            return false;
        }
    }
    // A desktop's own service asks with "replace the owner": ours gives way
    // and waits in the name's queue, to come back should that service leave.
    const int r = sd_bus_request_name(m_bus, kName, SD_BUS_NAME_ALLOW_REPLACEMENT | SD_BUS_NAME_QUEUE);
    if (r < 0) {
        *why = std::string("the session bus refused the name ") + kName;
        return false;
    }
    m_owned = r > 0;
    return true;
}

void ScreenSaverService::OwnerChanged(const std::string& name, const std::string& before, const std::string& after) {
    if (name == kName) {
        const bool owned = !m_unique.empty() && after == m_unique;
        if (owned != m_owned) SayOwnerChanged(owned, after);
        m_owned = owned;
    }
    // A caller that left the bus (its unique name lost its owner) takes its
    // inhibits with it.
    if (!name.empty() && name[0] == ':' && !before.empty() && after.empty() && m_table.DropCaller(name) != 0)
        TableChanged();
}

void ScreenSaverService::TableChanged() {
    m_heldBy = m_table.Empty() ? "" : "an application's inhibitor (" + m_table.OneHolder() + ")";
}

// A rival that takes and drops the name at will would fill the log: each
// of the two lines is said once a minute at most.
void ScreenSaverService::SayOwnerChanged(bool owned, const std::string& after) {
    unsigned heldBack = 0;
    if (!(owned ? m_backLine : m_passedLine).Allow(MonotonicMs(), &heldBack)) return;
    const std::string since =
        heldBack == 0 ? "" : " (and " + std::to_string(heldBack) + " times more since this was last said)";
    if (owned)
        common::SayFormatted("%s is served by the watcher again%s", kName, since.c_str());
    else
        common::SayFormatted("%s passed to %s; the watcher takes it back should that leave%s", kName,
                             after.empty() ? "nobody" : ("the desktop's own service (" + after + ")").c_str(),
                             since.c_str());
}

const std::string& ScreenSaverService::Inhibitor() { return !m_heldBy.empty() ? m_heldBy : DesktopInhibitor(); }

// The watcher asks several times a second while it is held off; the
// desktop is asked once a second at most (a release is seen that late), and
// its last answer stands while the next is on its way.
const std::string& ScreenSaverService::DesktopInhibitor() {
    static const std::string kNotAnswered = "the desktop's power management, not answered yet";
    const uint64_t now = MonotonicMs();
    if (m_desktopCall == nullptr && (m_desktopAskedMs == 0 || now - m_desktopAskedMs >= 1000)) {
        m_desktopAskedMs = now;
        AskDesktop(0);
    }
    if (AwaitingAnswer(now)) return kNotAnswered;
    return m_desktopAnswer;
}

// Each question has a short grace: a desktop that answers at once is heard
// before the saver starts (its last answer may be long out of date), and one
// that never answers holds the saver off no longer than that. After the
// grace its last answer stands, or none: an inhibitor seen late stops no
// saver shown, but a silent desktop taken for an inhibitor would keep the
// saver off for good.
bool ScreenSaverService::AwaitingAnswer(uint64_t nowMs) const {
    return m_desktopCall != nullptr && nowMs - m_desktopAskedMs < kAnswerGraceMs;
}

int ScreenSaverService::PrepareWait() const {
    const uint64_t now = MonotonicMs();
    return AwaitingAnswer(now) ? (int)(m_desktopAskedMs + kAnswerGraceMs - now) : -1;
}

void ScreenSaverService::AskDesktop(size_t name) {
    m_desktopName = name;
    if (CallWithoutActivation(m_bus, &m_desktopCall, OnDesktopAnswer, this, kPolicyAgentNames[name],
                              kPolicyAgentPath, kPolicyAgentInterface, "HasInhibition", "u",
                              kChangeScreenSettings) < 0)
        m_desktopCall = nullptr;
}

// An error from the first name (none owns it) sends the question to the
// next; an error from the last leaves no inhibitor.
int ScreenSaverService::OnDesktopAnswer(sd_bus_message* m, void* data, sd_bus_error*) {
    ScreenSaverService& self = *static_cast<ScreenSaverService*>(data);
    self.m_desktopCall = sd_bus_slot_unref(self.m_desktopCall);
    const size_t names = sizeof kPolicyAgentNames / sizeof kPolicyAgentNames[0];
    if (sd_bus_message_is_method_error(m, nullptr) && self.m_desktopName + 1 < names) {
        self.AskDesktop(self.m_desktopName + 1);
        return 0;
    }
    int held = 0;
    if (sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_read(m, "b", &held) < 0) held = 0;
    self.m_desktopAnswer =
        held ? std::string("an inhibitor held by the desktop's power management (") +
                   kPolicyAgentNames[self.m_desktopName] + ")"
             : "";
    return 0;
}

void ScreenSaverService::SetActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    if (!m_owned) return;
    for (const char* path : kPaths) sd_bus_emit_signal(m_bus, path, kInterface, "ActiveChanged", "b", (int)active);
}

int ScreenSaverService::OnInhibit(sd_bus_message* m, void* data, sd_bus_error* error) {
    ScreenSaverService& self = *static_cast<ScreenSaverService*>(data);
    const char *application = nullptr, *reason = nullptr;
    const int r = sd_bus_message_read(m, "ss", &application, &reason);
    if (r < 0) return r;
    const char* sender = sd_bus_message_get_sender(m);
    if (sender == nullptr) return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "no sender");
    // NOTE: the strings point into the message, which goes once answered:
    // the table keeps only their first bytes.
    const uint32_t cookie = self.m_table.Add(sender, application, reason);
    if (cookie == 0)
        return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED, "too many inhibitors");
    self.TableChanged();
    return sd_bus_reply_method_return(m, "u", cookie);
}

// A cookie is released by the caller it was given to only: another caller's
// request is answered and ignored.
int ScreenSaverService::OnUnInhibit(sd_bus_message* m, void* data, sd_bus_error*) {
    ScreenSaverService& self = *static_cast<ScreenSaverService*>(data);
    uint32_t cookie = 0;
    const int r = sd_bus_message_read(m, "u", &cookie);
    if (r < 0) return r;
    const char* sender = sd_bus_message_get_sender(m);
    if (sender != nullptr && self.m_table.Release(sender, cookie)) self.TableChanged();
    return sd_bus_reply_method_return(m, "");
}

int ScreenSaverService::OnGetActive(sd_bus_message* m, void* data, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "b", (int)static_cast<ScreenSaverService*>(data)->m_active);
}

}  // namespace idle
