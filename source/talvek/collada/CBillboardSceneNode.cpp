#include "talvek/collada/CBillboardSceneNode.h"

#include <algorithm>
#include <cmath>

#include "talvek/collada/SCollada.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ICameraSceneNode.h"

namespace talvek {
namespace collada {

namespace {

using core::CMatrix4;
using Vector = core::vector3d<float>;

Vector normalized(Vector v)
{
    return v.normalize();
}

Vector vectorOf(const float (&v)[3])
{
    return Vector(v[0], v[1], v[2]);
}

// The affine matrix whose basis columns (in the storage the driver reads) are x, y and z.
CMatrix4<float> basis(const Vector& x, const Vector& y, const Vector& z)
{
    CMatrix4<float> m;
    m[0] = x.X;
    m[1] = x.Y;
    m[2] = x.Z;
    m[4] = y.X;
    m[5] = y.Y;
    m[6] = y.Z;
    m[8] = z.X;
    m[9] = z.Y;
    m[10] = z.Z;
    return m;
}

// The turn about b that brings the part of a perpendicular to b (g) onto the part of the viewing
// direction w perpendicular to b (f).
CMatrix4<float> axisTurn(const Vector& b, const Vector& c, const Vector& w)
{
    const Vector f = normalized(b.crossProduct(w).crossProduct(b));
    const Vector g = normalized(c.crossProduct(b));
    // Rounding can take the product of two unit vectors just past 1.
    float angle = std::acos(std::min(1.0f, std::max(-1.0f, f.dotProduct(g))));
    if (!(f.crossProduct(g).dotProduct(b) > 0))
        angle = -angle;
    core::quaternion turn;
    turn.fromAngleAxis(angle, b);
    CMatrix4<float> m(core::EM4CONST_NOTHING);
    turn.getMatrix_transposed(m);
    return m;
}

// The turn taking the billboard's frame (c, d, a) onto the camera's (r, u, w); the zero matrix
// when the billboard's frame is degenerate.
CMatrix4<float> fullTurn(const Vector& a, const Vector& c, const Vector& d, const Vector& r,
                         const Vector& u, const Vector& w)
{
    CMatrix4<float> inverse(core::EM4CONST_NOTHING);
    if (!basis(c, d, a).getInverse(inverse)) {
        CMatrix4<float> zero(core::EM4CONST_NOTHING);
        float* elements = zero.pointer();
        std::fill(elements, elements + 16, 0.0f);
        return zero;
    }
    return basis(r, u, w) * inverse;
}

}  // namespace

CBillboardSceneNode::CBillboardSceneNode(const CColladaDatabase& database, const SNode* record)
    : CSceneNode(database, record)
{
}

CBillboardSceneNode::~CBillboardSceneNode() = default;

void CBillboardSceneNode::updateAbsolutePosition(bool recursive)
{
    scene::CSceneManager* manager = getSceneManager();
    const scene::ICameraSceneNode* camera = manager ? manager->getActiveCamera() : nullptr;
    const SBillboard* billboard = getRecord() ? getRecord()->Billboard.get() : nullptr;
    if (!camera || !billboard) {
        CSceneNode::updateAbsolutePosition(recursive);
        return;
    }
    const scene::ISceneNode* parent = getParent();
    CMatrix4<float> parentBasis = parent ? parent->getAbsoluteTransformation() : CMatrix4<float>();
    const Vector parentPosition = parentBasis.getTranslation();
    parentBasis.setTranslation(Vector(0, 0, 0));

    const CMatrix4<float>& view = camera->getViewMatrix();
    const Vector right(view[0], view[4], view[8]);
    const Vector up(view[1], view[5], view[9]);
    const Vector forward(view[2], view[6], view[10]);

    Vector a = vectorOf(billboard->Front);
    Vector b = vectorOf(billboard->Axis);
    parentBasis.rotateVect(a);
    parentBasis.rotateVect(b);
    a.normalize();
    b.normalize();
    const Vector c = normalized(b.crossProduct(a));
    const Vector d = normalized(a.crossProduct(c));
    const Vector w = billboard->Facing == SBillboard::EF_VIEW_PLANE
                         ? -forward
                         : normalized(camera->getAbsolutePosition() - parentPosition);

    CMatrix4<float> turn(core::EM4CONST_NOTHING);
    if (billboard->Mode == SBillboard::EM_AXIS) {
        turn = axisTurn(b, c, w);
    } else if (billboard->Facing == SBillboard::EF_VIEW_PLANE) {
        turn = fullTurn(a, c, d, right, up, w);
    } else {
        const Vector r = -normalized(w.crossProduct(up));
        turn = fullTurn(a, c, d, r, normalized(w.crossProduct(r)), w);
    }

    CMatrix4<float> placed;
    placed.setTranslation(parentPosition);
    placed.mult34(turn, placed);
    placed.mult34(parentBasis, placed);
    placed.mult34(getRelativeTransformation(), placed);
    placeAbsolute(placed);
    if (recursive)
        forEachChild([](scene::ISceneNode& child) { child.updateAbsolutePosition(true); });
}

}  // namespace collada
}  // namespace talvek
