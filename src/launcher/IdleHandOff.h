// `velomire --idle SECONDS`, `--idle-enable SECONDS` and `--idle-disable`
// belong to the idle watcher, a program of its own (velomire-idle), so that
// its libraries never load into the saver.
#pragma once

// Returns when argv is no idle command; otherwise replaces this process with
// the watcher given the same arguments, or says why it cannot and exits 1.
void HandIdleCommandsToTheWatcher(int argc, char** argv);
