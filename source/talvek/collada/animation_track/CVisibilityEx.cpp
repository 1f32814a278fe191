/*
 * Evaluates a scene node's visibility as a step function, with no interpolation. Blended and added
 * values are ints: the blend acts as a logical AND over the values with nonzero weight, the add as
 * an OR. The key-based forms all go through keyVisible, and when it finds no key, the output or
 * the node is left as it was. Targets arrive as void* and are cast straight back, so the caller
 * must pass a pointer to the ISceneNode itself.
 */
#include "talvek/collada/animation_track/CVisibilityEx.h"

#include <cstring>

#include "talvek/collada/animation_track/FloatKeys.h"
#include "talvek/scene/ISceneNode.h"

namespace talvek {
namespace collada {
namespace animation_track {

namespace {

// Values are packed ints; copying the bytes means the buffer need not be aligned for int.
int valueAt(const void* values, int j)
{
    int value;
    std::memcpy(&value, static_cast<const unsigned char*>(values) + j * sizeof(int), sizeof(value));
    return value;
}

void storeValue(void* out, int value)
{
    std::memcpy(out, &value, sizeof(value));
}

// The index of the first value equal to `wanted` whose weight is not 0; -1 when there is none.
int firstWeighted(const void* values, const float* weights, int count, int wanted)
{
    // A weight only switches its value on or off: 0.01 counts as much as 1, and a negative weight
    // counts too.
    for (int j = 0; j < count; ++j)
        if (weights[j] != 0.0f && valueAt(values, j) == wanted)
            return j;
    return -1;
}

// The key's visibility; false when the key is missing.
bool keyVisible(const SAnimation& animation, int key, bool& visible)
{
    Floats<1> value;
    if (!keyValue<1>(animation, 0, key, value))
        return false;
    // The key is a float with its threshold at 1: 0.99 is hidden, 1.0 is visible.
    visible = value[0] >= 1.0f;
    return true;
}

void writeKey(const SAnimation& animation, int key, void* out)
{
    // Stays uninitialised when the key is missing, so it may be read only after keyVisible returns
    // true.
    bool visible;
    if (keyVisible(animation, key, visible))
        storeValue(out, visible ? 1 : 0);
}

void applyKey(const SAnimation& animation, int key, void* target)
{
    bool visible;
    if (keyVisible(animation, key, visible))
        static_cast<scene::ISceneNode*>(target)->setVisible(visible);
}

}  // namespace

const CVisibilityEx CVisibilityEx::s_Instance;

void CVisibilityEx::getIdentityValue(void* out) const
{
    storeValue(out, 1);
}

// One weighted 0 hides the result: values 1, 0 with weights 0.9, 0.1 give 0, but with weights 1, 0
// they give 1. With no values the result is 1.
void CVisibilityEx::getBlendedValue(void* values, float* weights, int count, void* out) const
{
    storeValue(out, firstWeighted(values, weights, count, 0) < 0 ? 1 : 0);
}

// One weighted 1 is enough to show: values 0, 1 with weights 0.9, 0.1 give 1. With no values the
// result is 0, the opposite of the blend.
void CVisibilityEx::getAddedValue(void* values, float* weights, int count, void* out) const
{
    storeValue(out, firstWeighted(values, weights, count, 1) < 0 ? 0 : 1);
}

void CVisibilityEx::applyBlendedValue(void* values, float* weights, int count, void* target,
                                      CApplicatorInfo*) const
{
    scene::ISceneNode* node = static_cast<scene::ISceneNode*>(target);
    // The default comes first and the search may override it, so the last call decides. A hidden
    // result therefore calls setVisible twice, and an empty blend leaves the node visible.
    node->setVisible(true);
    if (firstWeighted(values, weights, count, 0) >= 0)
        node->setVisible(false);
}

void CVisibilityEx::applyAddedValue(void* values, float* weights, int count, void* target,
                                    CApplicatorInfo*) const
{
    scene::ISceneNode* node = static_cast<scene::ISceneNode*>(target);
    // Starts from hidden, the reverse of the blend, so an empty add hides the node.
    node->setVisible(false);
    if (firstWeighted(values, weights, count, 1) >= 0)
        node->setVisible(true);
}

// Holds the value of key0 for the whole interval; the second key and t have no effect, even at t =
// 1.
void CVisibilityEx::getKeyBasedValue(const SAnimation& animation, int key0, int, float,
                                     void* out) const
{
    writeKey(animation, key0, out);
}

void CVisibilityEx::getKeyBasedValue(const SAnimation& animation, int, int key0, int, float,
                                     void* out) const
{
    writeKey(animation, key0, out);
}

void CVisibilityEx::getKeyBasedValue(const SAnimation& animation, int key, void* out) const
{
    writeKey(animation, key, out);
}

// The base key is ignored, so the relative form gives the key's own visibility and not a
// difference.
void CVisibilityEx::getKeyBasedValue(const SAnimation& animation, int, int key, void* out) const
{
    writeKey(animation, key, out);
}

void CVisibilityEx::applyKeyBasedValue(const SAnimation& animation, int key0, int, float,
                                       void* target, CApplicatorInfo*) const
{
    applyKey(animation, key0, target);
}

void CVisibilityEx::applyKeyBasedValue(const SAnimation& animation, int key, void* target,
                                       CApplicatorInfo*) const
{
    applyKey(animation, key, target);
}

void CVisibilityEx::applyValue(void* value, void* target, CApplicatorInfo*) const
{
    static_cast<scene::ISceneNode*>(target)->setVisible(*static_cast<unsigned char*>(value) != 0);
}

void CVisibilityEx::retrieveValue(void* target, void* out) const
{
    *static_cast<unsigned char*>(out) =
        static_cast<scene::ISceneNode*>(target)->isVisible() ? 1 : 0;
}

// Like the relative get forms, this sets the node from key0 alone, whatever the base key holds.
void CVisibilityEx::applyKeyBasedValue(const SAnimation& animation, int, int key0, int, float,
                                       void* target, CApplicatorInfo*) const
{
    applyKey(animation, key0, target);
}

void CVisibilityEx::applyKeyBasedValue(const SAnimation& animation, int, int key, void* target,
                                       CApplicatorInfo*) const
{
    applyKey(animation, key, target);
}

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
