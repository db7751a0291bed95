// The output a full-screen window covers, between the entry and the drivers
// (CoveredOutput.h).
#include "CoveredOutput.h"

#include <cstdlib>

#include "MessageOutput.h"

namespace layer {

namespace {

std::string& Named() {
    static std::string name;
    return name;
}

CoveredOutputListener& Listener() {
    static CoveredOutputListener listener = nullptr;
    return listener;
}

}  // namespace

void CoverNamedOutput(const std::string& name) { Named() = name; }
const std::string& NamedOutput() { return Named(); }

void ListenForCoveredOutput(CoveredOutputListener listener) { Listener() = listener; }

void OutputCovered(common::DisplaySystem system, const std::string& output) {
    if (Listener() != nullptr && TakesInput() && !output.empty()) Listener()(system, output);
}

void NamedOutputMissing(const std::string& line) {
    common::Say(line);
    // NOTE: no window was made and no GL context exists yet: nothing of the
    // run needs taking down but the connection, which the exit handler
    // gives back.
    exit(1);
}

}  // namespace layer
