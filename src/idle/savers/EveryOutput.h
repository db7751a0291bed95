// src/idle/savers: the saver processes the watcher starts and ends: one
// child (SaverChild.h), all outputs at once (this file), and the same once
// for `--every-output` (EveryOutputOnce.h).
//
// The savers that cover every output of the session at once: the saver, on
// the output the display system picks, which takes the input and says which
// output that is; then one companion (`--companion NAME`) on each other
// output, and on each output plugged in while they run. The user's return
// to any of them (the saver's end with its output there, or a companion's
// end with 0 while its output is there) ends them all at once; an output
// unplugged ends its companion only, and the saver's own output unplugged
// brings a new saver (the one that takes the input) while the others stay.
// At most kMostSavers cover a session (the saver and its companions): any
// client may make RandR monitors, and each saver is a whole GL process.
#pragma once
#include <signal.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "outputs/OutputList.h"
#include "savers/SaverChild.h"

namespace idle {

class EveryOutput {
public:
    // The most monitors a desktop drives: the saver and 15 companions.
    static constexpr size_t kMostSavers = 16;

    explicit EveryOutput(const sigset_t& childMask) : m_childMask(childMask), m_saver(childMask) {}
    ~EveryOutput() { Stop(); }

    // Starts the saver; false when it could not be started (*why says so).
    // The outputs followed are those of the display system the saver says it
    // draws on; without a display that names them the saver runs alone.
    bool Start(const std::string& program, std::string* why);
    // Whether any of them still runs.
    bool Running() const;
    // Their part in the watcher's loop, for as long as this lives: the
    // saver's word and the outputs' changes, met by companions started and
    // ended.
    void Watch(EventLoop& loop);
    // After a SIGCHLD: collects whichever ended. True when the covering is
    // over (all have ended), with a phrase for the saver's unusual end in
    // *unusual ("" for a plain exit 0).
    bool Collect(std::string* unusual);
    // Ends them all at once (SIGTERM, then SIGKILL for any that lingers).
    void Stop();

private:
    struct Companion {
        std::unique_ptr<SaverChild> child;
        bool outputGone = false;  // its output was unplugged or the saver took it: its end is no return
    };
    bool StartSaver(std::string* why);
    bool SaverOutputGone(const std::string& unusual);
    void ReadSaversWord();
    void FollowOutputs();
    bool OutputPresent(const std::string& name);
    size_t LiveCompanions() const;
    void SayBeyondTheCap(const std::vector<std::string>& beyond);
    void EndAll();
    void Finish();

    sigset_t m_childMask;
    std::string m_program;
    SaverChild m_saver;
    std::unique_ptr<OutputList> m_outputs;
    int m_report = -1;        // the saver's word: its display system and the output it covers
    std::string m_reportText;
    std::string m_saverOutput;  // "" until it says
    std::map<std::string, Companion> m_companions;
    std::set<std::string> m_uncovered;  // outputs whose companion failed: not tried again this time
    bool m_saidBeyondTheCap = false;     // the outputs beyond kMostSavers are named once per covering
};

}  // namespace idle
