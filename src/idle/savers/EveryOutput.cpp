// The savers on every output (EveryOutput.h): the saver's word read from its
// pipe, companions started for the outputs the display names and ended with
// theirs, and the end of one met by the end of all.
#include "savers/EveryOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "MessageOutput.h"

namespace idle {

using common::Say;
using common::SayFormatted;

bool EveryOutput::Start(const std::string& program, std::string* why) {
    Finish();
    m_program = program;
    return StartSaver(why);
}

// The saver, with the pipe on which it says where it landed.
bool EveryOutput::StartSaver(std::string* why) {
    int report[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0)
        Say(std::string("the saver covers one output: cannot make a pipe: ") + strerror(errno));
    const bool started = m_saver.Start(m_program, {}, report[1], why);
    if (report[1] >= 0) close(report[1]);
    if (!started) {
        if (report[0] >= 0) close(report[0]);
        return false;
    }
    m_report = report[0];
    return true;
}

bool EveryOutput::Running() const {
    if (m_saver.Running()) return true;
    for (const auto& entry : m_companions)
        if (entry.second.child->Running()) return true;
    return false;
}

// The saver's word, then the outputs' changes met by companions started and
// ended (each turn: a companion's output may be known before its word).
void EveryOutput::Watch(EventLoop& loop) {
    loop.Add({[this] { return m_report; }, nullptr, [this] { ReadSaversWord(); }});
    loop.Add({[this] { return m_outputs != nullptr ? m_outputs->Descriptor() : -1; },
              [this] { return m_outputs != nullptr ? m_outputs->PrepareWait() : -1; },
              [this] {
                  if (m_outputs != nullptr && !m_outputs->Dispatch()) {
                      Say("the display's outputs cannot be followed any more");
                      m_outputs.reset();
                  }
                  FollowOutputs();
              }});
}

// One line, the display system the saver draws on and the output it covers
// there; the pipe closes when the saver ends. The outputs followed are that
// system's: the saver's choice, not one made here again.
void EveryOutput::ReadSaversWord() {
    if (m_report < 0) return;
    char buffer[256];
    ssize_t n;
    while ((n = read(m_report, buffer, sizeof buffer)) > 0) m_reportText.append(buffer, (size_t)n);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close(m_report);
        m_report = -1;
    }
    const size_t end = m_reportText.find('\n');
    if (!m_saverOutput.empty() || end == std::string::npos) return;
    common::DisplaySystem system;
    if (!common::ReadCoveredOutputLine(m_reportText.substr(0, end), &system, &m_saverOutput)) {
        Say("the saver covers one output: it did not say which");
        m_saverOutput = m_reportText.substr(0, end);
        return;
    }
    // A saver started afresh (its own output went) draws on the same system.
    if (m_outputs != nullptr) return;
    std::string why;
    m_outputs = ConnectOutputList(system, &why);
    if (m_outputs == nullptr) Say("the saver covers one output: " + why);
}

// Every output but the saver's has a companion once the saver has said
// where it is; an output gone takes its companion with it.
void EveryOutput::FollowOutputs() {
    if (m_outputs == nullptr || m_saverOutput.empty() || !m_saver.Running()) return;
    const std::vector<std::string> names = m_outputs->Names();
    for (auto& entry : m_companions) {
        Companion& c = entry.second;
        if (c.outputGone || !c.child->Running()) continue;
        // A saver started afresh may land where a companion is.
        const bool there = std::find(names.begin(), names.end(), entry.first) != names.end();
        if (there && entry.first != m_saverOutput) continue;
        c.outputGone = true;
        kill(c.child->Pid(), SIGTERM);
    }
    std::vector<std::string> beyond;
    for (const std::string& name : names) {
        if (name == m_saverOutput || m_uncovered.count(name) != 0) continue;
        auto it = m_companions.find(name);
        if (it != m_companions.end() && it->second.child->Running()) continue;
        if (1 + LiveCompanions() >= kMostSavers) {
            beyond.push_back(name);
            continue;
        }
        Companion c;
        c.child = std::make_unique<SaverChild>(m_childMask);
        std::string why;
        if (!c.child->Start(m_program, {common::kCompanionOption, name}, -1, &why)) {
            Say(why + "; " + name + " stays uncovered");
            m_uncovered.insert(name);
            continue;
        }
        m_companions[name] = std::move(c);
    }
    SayBeyondTheCap(beyond);
}

size_t EveryOutput::LiveCompanions() const {
    size_t live = 0;
    for (const auto& entry : m_companions) live += entry.second.child->Running();
    return live;
}

// Once per covering, however often the outputs change while they run.
void EveryOutput::SayBeyondTheCap(const std::vector<std::string>& beyond) {
    if (beyond.empty() || m_saidBeyondTheCap) return;
    m_saidBeyondTheCap = true;
    SayFormatted("%zu more outputs stay uncovered (%s first): %zu savers at most cover a session", beyond.size(),
                 beyond[0].c_str(), kMostSavers);
}

bool EveryOutput::OutputPresent(const std::string& name) {
    if (m_outputs == nullptr) return true;
    // NOTE: a companion ends at once when its output goes, maybe before the
    // watcher has read the same news: a round trip reads it first.
    m_outputs->Sync();
    const std::vector<std::string> names = m_outputs->Names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool EveryOutput::Collect(std::string* unusual) {
    unusual->clear();
    bool returned = false;
    if (m_saver.Running() && m_saver.Collect(unusual)) returned = !SaverOutputGone(*unusual);
    for (auto it = m_companions.begin(); it != m_companions.end();) {
        Companion& c = it->second;
        std::string companionEnd;
        if (!c.child->Running() || !c.child->Collect(&companionEnd)) {
            ++it;
            continue;
        }
        if (!companionEnd.empty()) {
            // A companion that fails leaves its output uncovered, not the rest.
            Say("the companion on " + it->first + " " + companionEnd);
            m_uncovered.insert(it->first);
        } else if (!c.outputGone && OutputPresent(it->first)) {
            returned = true;
        }
        it = m_companions.erase(it);
    }
    if (returned) EndAll();
    if (Running()) return false;
    Finish();
    return true;
}

// The saver ends with 0 when its own output goes: no return of the user's.
// The outputs left keep their companions, and a new saver takes the input
// on one of them. False when the end was the user's (or a new saver could
// not start).
bool EveryOutput::SaverOutputGone(const std::string& unusual) {
    if (!unusual.empty() || m_saverOutput.empty() || OutputPresent(m_saverOutput) || m_outputs->Names().empty())
        return false;
    Say("the saver's output " + m_saverOutput + " went; a new saver covers the others");
    if (m_report >= 0) close(m_report);
    m_report = -1;
    m_reportText.clear();
    m_saverOutput.clear();
    std::string why;
    if (StartSaver(&why)) return true;
    Say(why);
    return false;
}

// Every one at once, then each waited for.
void EveryOutput::EndAll() {
    if (m_saver.Running()) kill(m_saver.Pid(), SIGTERM);
    for (auto& entry : m_companions)
        if (entry.second.child->Running()) kill(entry.second.child->Pid(), SIGTERM);
    m_saver.Stop();
    m_companions.clear();  // each SaverChild waits for its own end
}

void EveryOutput::Stop() {
    EndAll();
    Finish();
}

void EveryOutput::Finish() {
    m_companions.clear();
    if (m_report >= 0) close(m_report);
    m_report = -1;
    m_reportText.clear();
    m_saverOutput.clear();
    m_uncovered.clear();
    m_saidBeyondTheCap = false;
    m_outputs.reset();
}

}  // namespace idle
