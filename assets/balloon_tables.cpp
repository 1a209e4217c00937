/*
 * Defines the fifteen balloon specs and their six-colour palette. It also derives the balloon
 * bitmap by clearing a heart's bits out of a solid silhouette, row by row.
 */
#include "assets/balloon_tables.h"

// Rows that share x_fraction, nearness, sway and sway_rate form lanes of two or three balloons.
// Within a lane they differ only in palette entry, start time and phase. The first balloon flies
// alone.
const BalloonSpec balloon_specs[balloon_count] = {
    {4, 19.0f, 0.07f, 0.05f, 3.0f, 0.38f, 0.0f},  {1, 14.2f, 0.44f, 0.18f, 3.0f, 0.52f, 2.4f},
    {3, 26.0f, 0.44f, 0.18f, 3.0f, 0.52f, 5.2f},  {3, 5.2f, 0.19f, 0.32f, 3.0f, 0.44f, 4.8f},
    {5, 24.5f, 0.19f, 0.32f, 3.0f, 0.44f, 1.5f},  {1, 6.0f, 0.7f, 0.47f, 6.5f, 0.61f, 0.9f},
    {3, 21.0f, 0.7f, 0.47f, 6.5f, 0.61f, 2.9f},   {4, 3.5f, 0.5f, 0.62f, 4.5f, 0.48f, 3.3f},
    {0, 18.0f, 0.5f, 0.62f, 4.5f, 0.48f, 0.6f},   {0, 2.0f, 0.13f, 0.8f, 5.5f, 0.68f, 5.7f},
    {2, 15.0f, 0.13f, 0.8f, 5.5f, 0.68f, 2.1f},   {1, 28.0f, 0.13f, 0.8f, 5.5f, 0.68f, 4.0f},
    {2, 0.0f, 0.37f, 0.95f, 6.0f, 0.55f, 1.8f},   {5, 11.0f, 0.37f, 0.95f, 6.0f, 0.55f, 3.9f},
    {2, 21.5f, 0.37f, 0.95f, 6.0f, 0.55f, 0.4f},
};

const Color balloon_palette[6] = {
    {1.0f, 0.22f, 0.52f}, {0.95f, 0.16f, 0.85f}, {0.22f, 0.85f, 1.0f},
    {0.55f, 0.82f, 1.0f}, {1.0f, 0.72f, 0.28f},  {1.0f, 0.42f, 0.46f},
};

namespace {

// One value per bitmap row, with the low 24 bits as columns. For example, 0x007F00 sets bits
// 8..14, which are columns 9..15.
constexpr uint32_t filled_rows[balloon_rows] = {
    0x007F00, 0x01FFC0, 0x03FFE0, 0x03FFE0, 0x07FFF0, 0x07FFF0, 0x07FFF0,
    0x03FFE0, 0x03FFE0, 0x03FFE0, 0x02FFA0, 0x017F40, 0x013E40, 0x009C80,
    0x009C80, 0x004900, 0x004900, 0x003E00, 0x003E00, 0x003E00, 0x001C00,
};

// A heart, columns 10-14 (bits 13..9), rows 3-7.
constexpr uint32_t emblem[balloon_rows] = {0, 0, 0, 0x1400, 0x3E00, 0x3E00, 0x1C00, 0x0800};

}  // namespace

// Each row keeps the silhouette minus the heart: row 4 is 0x07FFF0 & ~0x3E00 = 0x07C1F0. emblem
// lists only eight rows, so the rest are zero and rows 8..20 pass through unchanged.
const uint32_t balloon_bitmap[balloon_rows] = {
    filled_rows[0] & ~emblem[0],   filled_rows[1] & ~emblem[1],   filled_rows[2] & ~emblem[2],
    filled_rows[3] & ~emblem[3],   filled_rows[4] & ~emblem[4],   filled_rows[5] & ~emblem[5],
    filled_rows[6] & ~emblem[6],   filled_rows[7] & ~emblem[7],   filled_rows[8] & ~emblem[8],
    filled_rows[9] & ~emblem[9],   filled_rows[10] & ~emblem[10], filled_rows[11] & ~emblem[11],
    filled_rows[12] & ~emblem[12], filled_rows[13] & ~emblem[13], filled_rows[14] & ~emblem[14],
    filled_rows[15] & ~emblem[15], filled_rows[16] & ~emblem[16], filled_rows[17] & ~emblem[17],
    filled_rows[18] & ~emblem[18], filled_rows[19] & ~emblem[19], filled_rows[20] & ~emblem[20],
};
