// Which output a full-screen window covers, as the program's entry tells the
// layer before the first window, and what the drivers say back: the output
// the window landed on, or that the output it was told is not there. What
// follows from either (a report to the watcher, the run's end) is the
// entry's and the layer's business, not the drivers'.
#pragma once
#include <string>

#include "SaverContract.h"

namespace layer {

// "" (the default): the output the display system picks; the window takes
// the keyboard and pointer. A name: that output (a Wayland output's name, an
// X11 RandR monitor's name), and the input stays with the run on the
// display's pick, which covers the other outputs' input too.
void CoverNamedOutput(const std::string& name);
const std::string& NamedOutput();
inline bool TakesInput() { return NamedOutput().empty(); }

// Drivers: the window of a run that takes input shows on `output` of
// `system`. Handed to the entry's listener, if any.
using CoveredOutputListener = void (*)(common::DisplaySystem system, const std::string& output);
void ListenForCoveredOutput(CoveredOutputListener listener);
void OutputCovered(common::DisplaySystem system, const std::string& output);

// Drivers: the output named is not there (unplugged just before the start).
// The run covers nothing: `line` goes to standard error and the run ends
// with status 1, which tells whoever started it.
[[noreturn]] void NamedOutputMissing(const std::string& line);

}  // namespace layer
