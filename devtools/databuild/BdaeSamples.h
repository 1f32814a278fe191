// Small geometries of each vertex layout, for the kit's tests and the fuzz seeds that want a
// document with real meshes; animations of every kind a track plays, for the track tests, their
// model and the fuzz seeds.
#pragma once

#include <string>
#include <vector>

#include "databuild/Bdae.h"

namespace databuild {
namespace bdae {
namespace samples {

// A triangle in separate streams: float positions, s16 texture coordinates, u16 indices.
Geometry separateTriangle();
// Two vertices interleaved: an s16 position dequantised by scale and offset, a u8 colour; one
// line.
Geometry interleavedLine();

// Animations of every channel type that a track plays (and some that none plays): node
// transforms in each value encoding (floats without and with a quantisation record, s8, s16,
// distinct scales and offsets per component), component and angle channels with their defaults,
// morph weights, light colours, visibility, every particle parameter, material parameters of
// each layout (floats of 1 to 4 components, colours of 3 and 4 bytes, one colour byte with each
// component mask), texture transforms of 1 to 5 channels, each channel with its own sampler;
// key times of 8- and 16-bit frames and of milliseconds, step and linear samplers. Also
// animations whose records fall short in ways the reader still decodes (no keys, no samplers,
// no defaults, fewer samplers than channels, an output outside the sources), and an image file
// list. Every animation is decoded by check/read_data.py.
Document trackAnimations();

// Documents whose animations no track can read whole: an output shorter than its key times, an
// unknown quantisation, material layouts without a track, references to key data, key times or
// defaults outside the file. The reader refuses them; the engine must read nothing outside.
struct HookedDocument {
    std::string name;
    Document document;
    Hooks hooks;
};
std::vector<HookedDocument> trackHooks();

// Particle systems: three emitters (a box emitting along a given direction and spinning about a
// given axis, a sphere of random directions spinning along the velocity, a cylinder of
// variation only with random spin axes), a gravity, a wind and a deflector. The visual scene
// "particles" holds a node of each emitter and force; the box's instance (of material
// "spark-material") names all three forces, the sphere's the gravity alone, the cylinder's none.
// Tracks in milliseconds drive every particle parameter of the box (channels 28 to 46 targeting
// "sparks") and its material's diffuse colour (channel 62 naming "Diffuse Color", and 25) and
// texture transform (one animation of the five channels 63 to 67). Every record is decoded by
// check/read_data.py.
Document particleSystems();

// The particle documents' bad input: float blocks null or running past the file's end, an
// emitter type of 7, maximum particle counts of -1 and 2^31 - 1, NaN and infinite floats in the
// records and their blocks, a force of kind 3.
std::vector<HookedDocument> particleHooks();

}  // namespace samples
}  // namespace bdae
}  // namespace databuild
