// The drivers' word of a new size, handed to the entry's listener
// (NewSize.h).
#include "NewSize.h"

namespace layer {

namespace {

NewSizeListener& Listener() {
    static NewSizeListener listener = nullptr;
    return listener;
}

}  // namespace

void ListenForNewSize(NewSizeListener listener) { Listener() = listener; }

void NewSizeGiven(bool changed) {
    if (Listener() != nullptr) Listener()(changed);
}

}  // namespace layer
