// logind's names on the system bus, as the watcher's parts that ask it (the
// lock watch, the lockers, the sleep watch) call it.
#pragma once

namespace idle {

inline constexpr char kLogindName[] = "org.freedesktop.login1";
inline constexpr char kLogindPath[] = "/org/freedesktop/login1";
inline constexpr char kLogindManager[] = "org.freedesktop.login1.Manager";
inline constexpr char kLogindSession[] = "org.freedesktop.login1.Session";
inline constexpr char kLogindUser[] = "org.freedesktop.login1.User";

}  // namespace idle
