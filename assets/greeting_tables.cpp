/*
 * Defines six chrome gradients and the nine greeting groups, each pairing a name list with a
 * gradient, a start beat and a duration. Every gradient has 14 stops, with two white stops at 0.5,
 * so the centre line is pure white from either side.
 */
#include "assets/greeting_tables.h"

// Symmetric: each stop's colour repeats at 1 - position, around the white centre.
const GradientStop gradient_mint[14] = {
    {0.0f, 0.38f, 0.15f, 0.46f},  {0.12f, 0.46f, 0.3f, 0.76f},  {0.24f, 0.3f, 0.55f, 0.86f},
    {0.35f, 0.35f, 0.85f, 0.82f}, {0.44f, 0.55f, 0.92f, 0.55f}, {0.49f, 0.72f, 1.0f, 0.78f},
    {0.5f, 1.0f, 1.0f, 1.0f},     {0.5f, 1.0f, 1.0f, 1.0f},     {0.51f, 0.72f, 1.0f, 0.78f},
    {0.56f, 0.55f, 0.92f, 0.55f}, {0.65f, 0.35f, 0.85f, 0.82f}, {0.76f, 0.3f, 0.55f, 0.86f},
    {0.88f, 0.46f, 0.3f, 0.76f},  {1.0f, 0.38f, 0.15f, 0.46f},
};
const GradientStop gradient_ice[14] = {
    {0.0f, 0.18f, 0.15f, 0.42f},  {0.11f, 0.3f, 0.27f, 0.6f},   {0.26f, 0.34f, 0.53f, 0.77f},
    {0.37f, 0.42f, 0.78f, 0.84f}, {0.46f, 0.5f, 0.86f, 0.92f},  {0.49f, 0.68f, 0.94f, 1.0f},
    {0.5f, 1.0f, 1.0f, 1.0f},     {0.5f, 1.0f, 1.0f, 1.0f},     {0.51f, 0.68f, 0.94f, 1.0f},
    {0.54f, 0.5f, 0.86f, 0.92f},  {0.63f, 0.42f, 0.78f, 0.84f}, {0.74f, 0.34f, 0.53f, 0.77f},
    {0.89f, 0.3f, 0.27f, 0.6f},   {1.0f, 0.18f, 0.15f, 0.42f},
};
// The upper half is copied from gradient_rose and the lower half from gradient_ice, the reverse of
// gradient_ice_rose.
const GradientStop gradient_rose_ice[14] = {
    {0.0f, 0.25f, 0.13f, 0.38f},  {0.11f, 0.4f, 0.22f, 0.55f},  {0.26f, 0.62f, 0.3f, 0.62f},
    {0.37f, 0.9f, 0.41f, 0.69f},  {0.46f, 0.97f, 0.46f, 0.73f}, {0.49f, 1.0f, 0.62f, 0.85f},
    {0.5f, 1.0f, 1.0f, 1.0f},     {0.5f, 1.0f, 1.0f, 1.0f},     {0.51f, 0.68f, 0.94f, 1.0f},
    {0.54f, 0.5f, 0.86f, 0.92f},  {0.63f, 0.42f, 0.78f, 0.84f}, {0.74f, 0.34f, 0.53f, 0.77f},
    {0.89f, 0.3f, 0.27f, 0.6f},   {1.0f, 0.18f, 0.15f, 0.42f},
};
const GradientStop gradient_lime[14] = {
    {0.0f, 0.11f, 0.22f, 0.36f},  {0.11f, 0.16f, 0.32f, 0.46f}, {0.26f, 0.27f, 0.55f, 0.38f},
    {0.37f, 0.45f, 0.82f, 0.41f}, {0.46f, 0.55f, 0.9f, 0.48f},  {0.49f, 0.66f, 0.98f, 0.62f},
    {0.5f, 1.0f, 1.0f, 1.0f},     {0.5f, 1.0f, 1.0f, 1.0f},     {0.51f, 0.66f, 0.98f, 0.62f},
    {0.54f, 0.55f, 0.9f, 0.48f},  {0.63f, 0.45f, 0.82f, 0.41f}, {0.74f, 0.27f, 0.55f, 0.38f},
    {0.89f, 0.16f, 0.32f, 0.46f}, {1.0f, 0.11f, 0.22f, 0.36f},
};
const GradientStop gradient_rose[14] = {
    {0.0f, 0.25f, 0.13f, 0.38f},  {0.11f, 0.4f, 0.22f, 0.55f},  {0.26f, 0.62f, 0.3f, 0.62f},
    {0.37f, 0.9f, 0.41f, 0.69f},  {0.46f, 0.97f, 0.46f, 0.73f}, {0.49f, 1.0f, 0.62f, 0.85f},
    {0.5f, 1.0f, 1.0f, 1.0f},     {0.5f, 1.0f, 1.0f, 1.0f},     {0.51f, 1.0f, 0.62f, 0.85f},
    {0.54f, 0.97f, 0.46f, 0.73f}, {0.63f, 0.9f, 0.41f, 0.69f},  {0.74f, 0.62f, 0.3f, 0.62f},
    {0.89f, 0.4f, 0.22f, 0.55f},  {1.0f, 0.25f, 0.13f, 0.38f},
};
// Unlike the others, white holds from 0.42 to 0.58, making a band rather than a line. The two
// halves also differ in hue.
const GradientStop gradient_dawn[14] = {
    {0.0f, 0.34f, 0.14f, 0.44f},  {0.075f, 0.52f, 0.2f, 0.55f}, {0.19f, 0.78f, 0.3f, 0.66f},
    {0.29f, 0.97f, 0.46f, 0.75f}, {0.37f, 1.0f, 0.72f, 0.88f},  {0.42f, 1.0f, 1.0f, 1.0f},
    {0.5f, 1.0f, 1.0f, 1.0f},     {0.5f, 1.0f, 1.0f, 1.0f},     {0.58f, 1.0f, 1.0f, 1.0f},
    {0.63f, 0.72f, 0.93f, 1.0f},  {0.71f, 0.45f, 0.85f, 0.92f}, {0.81f, 0.32f, 0.52f, 0.8f},
    {0.925f, 0.26f, 0.28f, 0.66f}, {1.0f, 0.2f, 0.18f, 0.5f},
};

namespace {

// Made-up handles, at most 17 characters so that no group shrinks on a 177-column canvas.
constexpr std::string_view group_1[] = {"ZORBLEWICK", "FLUXOBERRY", "QUANTIPOG", "MARZIBEL CREW", "LOOPHOLM"};
constexpr std::string_view group_2[] = {"VEXLAMUNDO", "TINKERWUMP", "GLIMMERQUAD", "OKTOPLINTH", "RUBBLEDOSE"};
constexpr std::string_view group_3[] = {"SNORKELBYTE", "PLUMWAVE 88", "KRINKLEFOX", "BIPPLETRON", "WOBBLEGAST"};
constexpr std::string_view group_4[] = {"NIMBLEQUARK", "DRIZZLEPAW", "HUMMOLITH"};
constexpr std::string_view group_5[] = {"JUNIPERAX", "YOLKBRIDGE", "PASTELMOOF", "CRUMPETRON", "ZEPHYRNUB"};
constexpr std::string_view group_6[] = {"MOSSQUILL", "FIZZLEDROM", "BRAMBLEVOX"};
constexpr std::string_view group_7[] = {"TOFFEEPIXL", "GADZOOKIT", "SPROCKETINA", "OBLONGMATE", "QWIXELBURG"};
constexpr std::string_view group_8[] = {"PEBBLEMIST", "SKWONKTRAX", "VELVETGRUB", "HUSHPUPPIX", "LINTWIZARDS"};
// A single row, and at 15 characters the longest handle; the next longest is MARZIBEL CREW at 13.
constexpr std::string_view group_9[] = {"MOONLIT OTTERS!"};

}  // namespace

const GreetingGroup greeting_groups[greeting_group_count] = {
    {group_1, gradient_mint, 8.0f, 2.8f},      {group_2, gradient_ice, 12.0f, 2.8f},
    {group_3, gradient_rose_ice, 16.0f, 2.8f}, {group_4, gradient_lime, 20.0f, 2.8f},
    {group_5, gradient_ice_rose, 24.0f, 2.8f}, {group_6, gradient_rose, 28.0f, 2.8f},
    {group_7, gradient_ice, 32.0f, 2.8f},      {group_8, gradient_rose_ice, 36.5f, 2.8f},
    {group_9, gradient_dawn, 40.5f, 3.5f},
};
