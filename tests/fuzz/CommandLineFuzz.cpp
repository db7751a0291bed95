// libFuzzer target for the command-line decision: arbitrary argument vectors
// (the input split at NUL bytes) must never crash or read out of bounds, and
// the decision must agree with a plain reference reading of the rules.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SaverMode.h"

namespace {

bool ReferenceSwitch(const std::string& arg, char letter) {
    std::string rest = arg;
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '/')) rest.erase(0, 1);
    return rest.size() == 1 && std::tolower((unsigned char)rest[0]) == letter;
}

// Digits taken modulo 2^32 the long way round, for comparison.
uint32_t ReferenceHandle(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t value = 0;
    for (; i < text.size() && std::isdigit((unsigned char)text[i]); ++i)
        value = (value * 10 + (uint64_t)(text[i] - '0')) % 4294967296ull;
    return negative ? (uint32_t)(0u - (uint32_t)value) : (uint32_t)value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args = {"velomire"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += (char)data[i];
        }
    }
    if (size > 0) args.push_back(current);

    // Each argument in a buffer of its own exact size, so that any read past
    // its terminator is caught.
    std::vector<std::vector<char>> storage;
    std::vector<char*> argv;
    for (const auto& a : args) storage.emplace_back(a.c_str(), a.c_str() + a.size() + 1);
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    const SaverLaunch launch = DecideSaverLaunch((int)args.size(), argv.data());

    SaverMode expected = SaverMode::FullScreen;
    uint32_t handle = 0;
    if (args.size() > 1) {
        const std::string& first = args[1];
        if (ReferenceSwitch(first, 'c')) expected = SaverMode::FullScreen;
        else if (ReferenceSwitch(first, 'p')) {
            handle = args.size() > 2 ? ReferenceHandle(args[2]) : 0;
            expected = handle != 0 ? SaverMode::Preview : SaverMode::Refuse;
        } else if (ReferenceSwitch(first, 's')) expected = SaverMode::FullScreen;
        else expected = SaverMode::Refuse;
    }
    if (launch.mode != expected) abort();
    if (expected == SaverMode::Preview && launch.hostHandle != handle) abort();
    return 0;
}
