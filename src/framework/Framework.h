// Everything a program written against the framework includes.
#pragma once
#include "platform.h"
#include "Types.h"
#include "MessageMap.h"
#include "CmdTarget.h"
#include "Wnd.h"
#include "WinApp.h"
#include "DC.h"
#include "Bitmap.h"
#include "ResourceException.h"
