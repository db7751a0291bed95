// A stand-in for the Wayland driver's module as another build of the
// program made it: the same entry, another build's identifier. The program
// must refuse it before it calls in, so its entry aborts.
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) const void* velomire_wayland_driver() { abort(); }
extern "C" __attribute__((visibility("default"))) const char velomire_wayland_driver_build[] = "0123456789abcdef";
