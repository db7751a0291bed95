// Connects the GNOME idle source alone and reports what it hears, one line
// each, for the tests to read: "blank-delay N" at start, then "idled",
// "resumed", and "inhibited 0|1" each time the answer changes (asked every
// 100 ms). Without the source: "refused: <why>" and status 1. When the
// source is lost: "gone" and status 2.
#include <poll.h>

#include <cstdio>
#include <cstdlib>

#include "sources/IdleSource.h"

namespace {

class PrintEvents : public idle::IdleEvents {
public:
    void Idled() override { Say("idled"); }
    void Resumed() override { Say("resumed"); }
    static void Say(const char* line) {
        printf("%s\n", line);
        fflush(stdout);
    }
};

const int kInhibitPollMs = 100;

}  // namespace

int main(int argc, char** argv) {
    const unsigned seconds = argc > 1 ? (unsigned)atoi(argv[1]) : 2;
    PrintEvents events;
    std::string why;
    auto source = idle::ConnectGnomeIdle(seconds, events, &why);
    if (source == nullptr) {
        printf("refused: %s\n", why.c_str());
        return 1;
    }
    printf("source %s\nblank-delay %u\n", source->Name(), source->BlankDelaySeconds());
    fflush(stdout);
    int inhibited = -1;
    for (;;) {
        const int now = source->Inhibited() ? 1 : 0;
        if (now != inhibited) {
            printf("inhibited %d\n", now);
            fflush(stdout);
            inhibited = now;
        }
        int wait = source->PrepareWait();
        if (wait < 0 || wait > kInhibitPollMs) wait = kInhibitPollMs;
        pollfd fd = {source->Descriptor(), POLLIN, 0};
        poll(&fd, 1, wait);
        if (!source->Dispatch()) {
            PrintEvents::Say("gone");
            return 2;
        }
    }
}
