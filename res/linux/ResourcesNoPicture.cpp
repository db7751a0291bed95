// Test build only: the X11 resources without the planet picture.
#include "EmbeddedResources.h"
#include "resource.h"

namespace {
const EmbeddedString kStrings[] = {
    {IDR_MAINFRAME, VELOMIRE_TITLE},
    {IDS_APP_TITLE, VELOMIRE_TITLE},
    {IDS_READY, VELOMIRE_READY},
};
}  // namespace

const EmbeddedResources g_embeddedResources = {kStrings, sizeof kStrings / sizeof kStrings[0],
                                               nullptr, 0};
