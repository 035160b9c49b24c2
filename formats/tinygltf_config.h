#pragma once
// The one way the app includes tinygltf, so that every file sees the same settings: no image
// decoding or encoding (bundles are read for geometry and hierarchy), and no file system at all:
// a bundle is parsed from memory and may not make the parser open other files.

#include <fstream>  // tinygltf uses it without including it when built without file access

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>
