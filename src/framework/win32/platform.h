// The platform API of the Windows build: the system's own headers.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <cstdlib>  // __argc, __argv

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif
