// `velomire --help` and `velomire --version`, as a Linux user expects of any
// program: answered on standard output before anything else starts. Only
// those two exact first arguments; every other unknown one is still refused
// by the program's own switch test, silently.
#pragma once

// Returns when argv[1] is neither; otherwise prints the answer and exits 0.
void AnswerHelpOrVersion(int argc, char** argv);
