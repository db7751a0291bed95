// Test resources: the planet replaced by a picture whose top half is red and
// bottom half green, so orientation and occlusion can be read off the pixels.
#include "EmbeddedResources.h"
#include "resource.h"

extern "C" const unsigned char velomire_halves_bmp[];

namespace {
const EmbeddedString kStrings[] = {{IDS_APP_TITLE, VELOMIRE_TITLE}};
const EmbeddedBitmap kBitmaps[] = {{IDB_PLANET, velomire_halves_bmp}};
}  // namespace

const EmbeddedResources g_embeddedResources = {kStrings, 1, kBitmaps, 1};
