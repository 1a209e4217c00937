#pragma once
// Real-time play in the terminal.
#include "engine/allocator.h"
#include "engine/error.h"
#include "player/sequencer.h"

Status runLive(Allocator& allocator, Demo& demo);
// Puts the terminal back as it was found; safe to call more than once and from a signal path.
void restoreTerminal();
void leaveAltScreen();
