// The programs' messages to standard error: one line each, under one
// prefix, written without ever waiting. A message that does not fit the
// pipe or terminal behind standard error is dropped, a long one is cut: a
// saver or watcher blocked in a write would never see its stop signal.
#pragma once
#include <string>

namespace common {

// The prefix of every message (`velomire`); until set, the name the program
// was started under.
void SetMessagePrefix(const std::string& prefix);
// "<prefix>: text", one line.
void Say(const std::string& text);
// The same from a printf format.
void SayFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One line as it is, without the prefix (a message box's caption leads it).
void WriteMessageLine(const std::string& line);

// The longest line written, newline included: what a pipe takes in one
// piece, so that a line never interleaves with another writer's.
constexpr size_t kLongestMessageLine = 4096;

}  // namespace common
