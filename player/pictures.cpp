#include "player/pictures.h"

LogoImage logo_images[2];
VoxelLogo voxel_logo;

// The pictures are not built in yet: both structures stay empty and the scenes draw without them.
void loadLogoImages() {}
void buildVoxelLogo() {}
