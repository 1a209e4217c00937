#pragma once
// Start-up: the built-in pictures decoded into logo_images and voxel_logo.
#include <cstddef>
#include <cstdint>

#include "engine/pictures.h"

// main's two start-up steps, in this order: the built-in pictures into logo_images and voxel_logo.
// A picture that does not decode prints one line and leaves its structure empty.
void loadLogoImages();
void buildVoxelLogo();

// The same steps over any PNG bytes; slot is 0 or 1 and names the picture in the message.
void loadLogoImage(LogoImage& image, int slot, const uint8_t* png, size_t size);
void buildVoxelLogoFrom(VoxelLogo& voxels, const uint8_t* png, size_t size);
