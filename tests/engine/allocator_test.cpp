/*
 * Checks that GeneralAllocator refuses arrays whose byte size overflows without counting them, and
 * that it gives 64-byte aligned, fully usable blocks that allocations() and live() track.
 */
#include "engine/allocator.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Allocator, OverflowingArrayIsRefused) {
  GeneralAllocator alloc;
  // Each count times its element size passes 2^64 bytes. For example, 2^62 uint32_t is exactly
  // 2^64 bytes.
  EXPECT_EQ(alloc.allocArray<uint64_t>(~uint64_t(0) / 4), nullptr);
  EXPECT_EQ(alloc.allocArray<uint32_t>(uint64_t(1) << 62), nullptr);
  EXPECT_EQ(alloc.allocations(), 0u);
  EXPECT_EQ(alloc.live(), 0u);
}

TEST(Allocator, BlocksAreAlignedAndCounted) {
  GeneralAllocator alloc;
  uint8_t* a = alloc.allocArray<uint8_t>(1);
  double* b = alloc.allocArray<double>(100000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
  b[99999] = 1.0;  // the whole block is usable
  EXPECT_EQ(alloc.live(), 2u);
  alloc.release(a);
  alloc.release(b);
  alloc.release(nullptr);
  EXPECT_EQ(alloc.live(), 0u);
  EXPECT_EQ(alloc.allocations(), 2u);
}

}  // namespace
