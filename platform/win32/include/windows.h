// The subset of the Win32 API that this suite's programs call, for building and running them on
// Linux. A Windows build drops this folder and includes the real header instead; nothing above
// this layer may depend on anything that is not also in the real API.
#pragma once

#include "win32/types.h"
#include "win32/errors.h"
#include "win32/handle.h"
#include "win32/text.h"
#include "win32/files.h"
#include "win32/profile.h"
#include "win32/registry.h"
#include "win32/kernel.h"
#include "win32/session.h"
#include "win32/process.h"
#include "win32/window.h"
#include "win32/windowpos.h"
#include "win32/input.h"
#include "win32/keyboard.h"
#include "win32/gdi.h"
#include "win32/paint.h"
#include "win32/errortext.h"
#include "win32/clipboard.h"
#include "win32/resource.h"
#include "win32/dialogmessage.h"
#include "win32/ansi.h"
#include "win32/security.h"
#include "win32/service.h"
#include "win32/iphlpapi.h"
