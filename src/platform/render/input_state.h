// The input state lives in the scene core (platform/scene/input.h), which the SDL event pump fills.
#pragma once

#include "platform/scene/input.h"
