#include "player/offline.h"

Status runShot(Allocator&, Demo&, uint32_t, const char*, float, int32_t, int32_t) {
  return Error::NotImplemented;
}
Status runExport(Allocator&, Demo&, float, uint32_t) { return Error::NotImplemented; }
Status writeTestCard(Allocator&, TestCard, const char*) { return Error::NotImplemented; }
void rasterizeCells(const Surface&, uint8_t*) {}
void printSaved(const char*) {}
