// The platform's graphics: colours, bitmaps, PNG images and pictures.
#pragma once

#include "Bitmaps.h"
#include "Colors.h"
#include "Pictures.h"
#include "PngFormat.h"
