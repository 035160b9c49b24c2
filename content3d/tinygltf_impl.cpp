// The single translation unit that compiles tinygltf's implementation.
#define TINYGLTF_IMPLEMENTATION
#include "content3d/tinygltf_config.h"
