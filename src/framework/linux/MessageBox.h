// The message box as every driver shows it: its text, its layout, its icon's
// shapes and colours, and the rules of its OK button and keys. The layer's
// MessageBoxA runs the box (owner disabled, nested loop); a driver only
// creates, measures and paints its surface (Driver::openMessageBox) and hands
// the surface's input to OnBoxKey and OnBoxButton.
#pragma once
#include <string>
#include <vector>

#include "platform.h"

namespace layer {

struct BoxRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

enum class BoxIcon { NoIcon, Exclamation, Stop };

struct MessageBoxModel {
    HWND owner = NULL;
    std::string caption;
    std::vector<std::string> lines;  // the text, without carriage returns
    BoxIcon icon = BoxIcon::NoIcon;
    // The layout (LayOutBox), in the surface's pixels.
    int width = 0, height = 0;
    int textX = 0, textTop = 0, lineHeight = 0;  // textTop: the first line's top
    BoxRect iconArea;
    BoxRect ok;
    bool okPressed = false;  // a press on OK not yet released
    bool done = false;
};

// Places the icon, the text and the OK button for text of the given size.
void LayOutBox(MessageBoxModel& box, int textWidth, int lineHeight);
// A key pressed on the box (a virtual key): Return, Escape and Space close it.
void OnBoxKey(MessageBoxModel& box, UINT vk);
// The first button pressed or released at (x, y): a release over OK after a
// press on it closes the box. True when the button's look changed.
bool OnBoxButton(MessageBoxModel& box, bool press, int x, int y);
// The box's text on standard error, as one line: for whoever started the
// program (a daemon's log, a terminal) where a box cannot be seen.
void WriteBoxToStandardError(const MessageBoxModel& box);

// What the box is drawn with, the same on every driver.
namespace box {
const int kMargin = 16;  // around the body, and left of the text
const int kGap = 12;     // between icon and text, and around the button
const int kButtonWidth = 75;
const int kButtonHeight = 23;
const int kIconSize = 32;
struct Rgb {
    unsigned char r, g, b;
};
const Rgb kFace = {0xF0, 0xF0, 0xF0};
const Rgb kText = {0x00, 0x00, 0x00};           // text and outlines
const Rgb kWarning = {0xFF, 0xD0, 0x00};        // the exclamation mark's triangle
const Rgb kStop = {0xD0, 0x20, 0x20};           // the stop sign's circle
const Rgb kStopCross = {0xFF, 0xFF, 0xFF};
const Rgb kButtonEdge = {0x80, 0x80, 0x80};     // also a pressed button's face
const Rgb kButtonFace = {0xE1, 0xE1, 0xE1};
// The icons' shapes, in the icon's square (kIconSize on a side).
const POINT kTriangle[3] = {{16, 1}, {31, 30}, {1, 30}};
const BoxRect kMarkStroke = {15, 10, 3, 12};
const BoxRect kMarkDot = {15, 25, 3, 3};
const POINT kCross[2][2] = {{{10, 10}, {22, 22}}, {{22, 10}, {10, 22}}};
const int kCrossWidth = 4;
}  // namespace box

}  // namespace layer
