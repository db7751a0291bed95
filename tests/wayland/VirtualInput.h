// The test's side of virtual_input (the helper that holds a virtual keyboard
// and pointer on the compositor's seat): one command at a time, each
// answered once the compositor has seen it.
#pragma once
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class VirtualInput {
public:
    VirtualInput(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
    ~VirtualInput();
    VirtualInput(const VirtualInput&) = delete;
    VirtualInput& operator=(const VirtualInput&) = delete;

    // Sends one command line; true on "ok". The answer stays in lastAnswer().
    bool command(const std::string& line);
    const std::string& lastAnswer() const { return m_answer; }

    bool addKeyboard() { return command("keyboard"); }
    bool addPointer() { return command("pointer"); }
    bool key(int code, bool press) { return command("key " + std::to_string(code) + (press ? " press" : " release")); }
    bool tap(int code) { return key(code, true) && key(code, false); }
    bool move(int dx, int dy) { return command("move " + std::to_string(dx) + " " + std::to_string(dy)); }
    bool click(int button) {
        return command("button " + std::to_string(button) + " press") &&
               command("button " + std::to_string(button) + " release");
    }

private:
    pid_t m_pid = -1;
    int m_toHelper = -1, m_fromHelper = -1;
    std::string m_buffer, m_answer;
};

// evdev codes
const int kKeyA = 30, kKeyS = 31, kKeySpace = 57, kKeyEnter = 28;
const int kButtonLeft = 0x110;
