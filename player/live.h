#pragma once
// Real-time play in the terminal.
#include "engine/allocator.h"
#include "engine/error.h"
#include "player/sequencer.h"

Status runLive(Allocator& allocator, Demo& demo);
