// The platform's graphics: colours, bitmaps, PNG images and pictures.
#pragma once

#include "platform/Bitmaps.h"
#include "platform/Colors.h"
#include "platform/Pictures.h"
#include "platform/PngFormat.h"
