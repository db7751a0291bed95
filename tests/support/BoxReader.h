// Reads a message box of the native program from outside, as its user sees
// it: whether a line of text shows in it (drawn in the box's font) and which
// icon it carries (the yellow warning triangle or the red stop sign).
#pragma once
#include <string>

class BoxReader {
public:
    explicit BoxReader(const std::string& display);
    ~BoxReader();
    BoxReader(const BoxReader&) = delete;
    BoxReader& operator=(const BoxReader&) = delete;
    bool ok() const { return m_dpy != nullptr; }

    // True when the window shows exactly these glyphs somewhere: the pixels
    // the font sets in text colour and the others within the line not.
    bool shows(unsigned long window, const std::string& line);

    enum class Icon { NoIcon, Exclamation, Stop };
    Icon icon(unsigned long window);

private:
    struct _XDisplay* m_dpy = nullptr;
};
