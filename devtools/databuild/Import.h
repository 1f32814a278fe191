// Converts a model that assimp reads (COLLADA, glTF, ...) into a .bdae document.
//
// The model is read with triangulation as its only processing step: vertices are never joined
// or reordered, so each vertex of a geometry is the one assimp made from the model (for COLLADA,
// one per corner of the model's primitives) and values stay as the file gives them. What the
// document holds:
// - per assimp mesh a geometry in the separate-stream layout: float positions (3), normals (3),
//   texture coordinates of each set (as many components as the set has, at most 4 sets),
//   vertex colours (RGBA floats, at most 2 sets); one triangle mesh buffer over every vertex,
//   u16 indices, u32 from 65536 vertices on; the bounding box of the positions. Faces of one or
//   two corners (points, lines) are left out. A model primitive set of its own material is a
//   mesh of its own in assimp, so one model geometry may give several geometries; ids are the
//   mesh names, a repeated one followed by "-1", "-2", ...
// - per mesh with morph targets a morph controller over its geometry, whose target geometries
//   (positions and normals over the base's buffers) follow the model's geometries; per mesh with
//   bones a skin controller over the morph or the geometry, its joints named by the scope ids of
//   the nodes they move (Import.cpp says how at `controllers` and `skin`). A node instantiates
//   a deformed mesh through its last controller.
// - one visual scene named after the root node, holding that root: assimp folds the model's
//   unit and up axis into the root's transform, so the document's up axis is y. Each node keeps
//   its name as id and name, its transform as position, rotation quaternion (x, y, z, w; the
//   conjugate of the model's, since a node turns by the transpose of its quaternion's matrix)
//   and scale, and one geometry instance per mesh with that mesh's material.
// - per assimp material a material of that name and an effect named "<name>-fx". The effect
//   declares the material's diffuse colour (a colour parameter "diffuseColor", four floats) and,
//   for a material with a diffuse texture file, an image (material image 0, and a sampler parameter
//   "diffuse"), alike in its fixed-function and its programmable profile, without techniques;
//   the material sets the same values. Image files are named as the model names them, relative
//   to its folder, without a leading "./"; ids are the file names without folder and extension.
//   Textures embedded in the model are not written.
// - per assimp light of kind ambient, point, spot or directional a light, and per camera a
//   camera, with ids from their names (assimp's are those of the nodes carrying them); that node
//   gets a light or camera instance. Area lights are left out. A model of lights or cameras and
//   no meshes is converted too, without the mesh assimp draws its node tree with. assimp loses
//   a COLLADA camera's orthographic projection and the values of one given by its vertical
//   field of view: a camera's optics are read from the COLLADA document itself.
// - per animated node and kind (translation, rotation, scale) an animation of that node's id
//   with linear keys at whole milliseconds (the comment at `animations` in Import.cpp says how).
//   assimp merges a model's animations into one; the model's animation clips are not written.
#pragma once

#include <string>

#include "databuild/Bdae.h"

namespace databuild {

// Fills `document` from the model at `path`; false with one line in `error` when assimp cannot
// read it, reads no complete scene from it, or gives key times, skins or morph targets the
// document cannot hold.
bool importModel(const std::string& path, bdae::Document& document, std::string& error);

}  // namespace databuild
