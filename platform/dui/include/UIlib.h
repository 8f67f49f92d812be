// The UI library stand-in, all of it: include this as the windows include the library.
#pragma once

#include "dui/UIBase.h"
#include "dui/UIControl.h"
#include "dui/UIContainer.h"
#include "dui/UILabel.h"
#include "dui/UIEdit.h"
#include "dui/UIList.h"
#include "dui/UIMisc.h"
#include "dui/UIResource.h"
#include "dui/UIManager.h"
#include "dui/UIDlgBuilder.h"
#include "dui/UIWindow.h"
