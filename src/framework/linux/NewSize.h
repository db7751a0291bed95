// A drawing given a new size or scale after its first frame (a daemon's
// window resized, a Wayland surface's new scale): the drivers say so here,
// and whatever the entry set to follow it acts (the program's fresh start);
// without one (the window-level tests) the drawing keeps its first size.
#pragma once

namespace layer {

// changed: a new size (or scale), or false for the old one again.
using NewSizeListener = void (*)(bool changed);
void ListenForNewSize(NewSizeListener listener);
void NewSizeGiven(bool changed);

}  // namespace layer
