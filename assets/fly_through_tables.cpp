/*
 * Holds the tuning values of the fly-through and the nine speed-burst windows.
 */
#include "assets/fly_through_tables.h"

// Positional aggregate: values map to FlyThroughParams fields in declaration order, so 650 is
// active_particles and 340.0 is disc_radius.
const FlyThroughParams fly_through_params = {
    650,
    0x5747C0A5,
    0.09f,
    0.25f,
    1.45f,
    {{0.38f, 0.21f, 0.0f}, {0.22f, 0.073f, 1.7f}},
    {{0.26f, 0.17f, 4.0f}, {0.18f, 0.045f, 2.0f}},
    1.9f,
    1.05f,
    2.5f,
    0.58f,
    150.0f,
    900.0f,
    0.9f,
    2.5f,
    0.06f,
    1.15f,
    1.0f,
    0.8f,
    150.0f,
    1.2f,
    0.05f,
    340.0f,
};

// Each ends where a greeting group comes in.
const SpeedWindow speed_windows[speed_window_count] = {
    {1.5f, 8.0f, 150.0f},   {10.8f, 12.0f, 250.0f}, {14.8f, 16.0f, 250.0f},
    {18.8f, 20.0f, 250.0f}, {22.8f, 24.0f, 250.0f}, {26.8f, 28.0f, 250.0f},
    {30.8f, 32.0f, 250.0f}, {34.8f, 36.5f, 250.0f}, {39.3f, 40.5f, 250.0f},
};
