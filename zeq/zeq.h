/// \file
/// The zeq graphics and input library: one header for every unit.
#pragma once

#include "zeq/jerror.h"
#include "zeq/ident.h"
#include "zeq/misc.h"
#include "zeq/blit.h"
#include "zeq/palette.h"
#include "zeq/def_pal.h"
#include "zeq/uclock.h"
#include "zeq/bmisc.h"
#include "zeq/bpoint.h"
#include "zeq/bline.h"
#include "zeq/brect.h"
#include "zeq/bblit.h"
#include "zeq/sprite.h"
#include "zeq/bsprite.h"
#include "zeq/spriteio.h"
#include "zeq/jio.h"
#include "zeq/kb.h"
#include "zeq/mouse.h"
