/*
 * Storage for both logo pictures and the voxel plate, empty until filled.
 */
#include "engine/pictures.h"

LogoImage logo_images[2];
VoxelLogo voxel_logo;
