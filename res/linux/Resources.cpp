// Resources of the X11 build: the same ids and texts as the Windows resource
// script, with the planet picture embedded from res/planet.bmp.
#include "EmbeddedResources.h"
#include "resource.h"

extern "C" const unsigned char velomire_planet_bmp[];

namespace {
const EmbeddedString kStrings[] = {
    {IDR_MAINFRAME, VELOMIRE_TITLE},
    {IDS_APP_TITLE, VELOMIRE_TITLE},
    {IDS_READY, VELOMIRE_READY},
};
const EmbeddedBitmap kBitmaps[] = {
    {IDB_PLANET, velomire_planet_bmp},
};
}  // namespace

const EmbeddedResources g_embeddedResources = {
    kStrings, sizeof kStrings / sizeof kStrings[0], kBitmaps, sizeof kBitmaps / sizeof kBitmaps[0]};
