#include "player/live.h"

Status runLive(Allocator&, Demo&) { return Error::NotImplemented; }
void restoreTerminal() {}
void leaveAltScreen() {}
