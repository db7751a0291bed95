// How a Wayland output is named, alike in the saver's driver (which covers
// the output of a name) and the watcher (which lists the names): its
// xdg-output's name where the compositor offers xdg-output, else the name
// wl_output itself sends from version 4 on.
#pragma once
#include <wayland-client.h>

#include <algorithm>
#include <string>

namespace common {

// The wl_output version to bind: the caller's own need, or 4 where the
// client library knows the name event (from 1.20 on; Debian 12's does).
inline uint32_t OutputVersionWithName(uint32_t needed) {
#ifdef WL_OUTPUT_NAME_SINCE_VERSION
    return std::max<uint32_t>(needed, WL_OUTPUT_NAME_SINCE_VERSION);
#else
    return needed;
#endif
}

class WaylandOutputName {
public:
    void FromXdgOutput(const char* name) {
        if (name != nullptr) m_xdg = name;
    }
    void FromOutput(const char* name) {
        if (name != nullptr) m_output = name;
    }
    // "" until either has come.
    const std::string& Get() const { return m_xdg.empty() ? m_output : m_xdg; }

private:
    std::string m_xdg, m_output;
};

}  // namespace common
