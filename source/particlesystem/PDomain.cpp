#include "particlesystem/PDomain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "particlesystem/PSRandom.h"
#include "talvek/core/talvekMath.h"

namespace talvek {
namespace ps {

namespace {

// The angle of a draw around an axis is taken with this single-precision pi so that replays
// match on every machine.
constexpr float kDrawPi = 3.1415927f;

// Unit vectors u and v perpendicular to `axis`; the reference vector avoids one nearly parallel
// to the axis.
void perpendiculars(const vec3& axis, vec3& u, vec3& v)
{
    vec3 n = axis;
    n.normalize();
    const vec3 reference = std::fabs(n.X) > 0.999f ? vec3(0.f, 1.f, 0.f) : vec3(1.f, 0.f, 0.f);
    u = reference - n * n.dotProduct(reference);
    u.normalize();
    v = u.crossProduct(n);
}

// origin + m axis + radius (cos a u + sin a v), worked in double so that the draws' precision
// reaches the point.
vec3 onRing(const vec3& origin, const vec3& axis, double m, double radius, double a, const vec3& u,
            const vec3& v)
{
    const double c = radius * std::cos(a);
    const double s = radius * std::sin(a);
    return vec3(static_cast<float>(origin.X + m * axis.X + c * u.X + s * v.X),
                static_cast<float>(origin.Y + m * axis.Y + c * u.Y + s * v.Y),
                static_cast<float>(origin.Z + m * axis.Z + c * u.Z + s * v.Z));
}

// The point's parameter along the axis (0 at the origin, 1 at its end) and its squared distance
// from the axis there.
float alongAxis(const vec3& p, const vec3& origin, const vec3& axis, float inverseAxisLengthSq,
                float& distanceSq)
{
    const float t = (p - origin).dotProduct(axis) * inverseAxisLengthSq;
    distanceSq = (p - (origin + axis * t)).getLengthSQ();
    return t;
}

float inverseLengthSq(const vec3& v)
{
    const float lengthSq = v.getLengthSQ();
    return lengthSq == 0.f ? 0.f : 1.f / lengthSq;
}

}  // namespace

// --- box ---

PDBox::PDBox(const vec3& a, const vec3& b)
{
    setCorners(a, b);
}

PDBox::PDBox(float width, float height, float depth)
{
    setCorners(vec3(-width / 2, -height / 2, -depth / 2), vec3(width / 2, height / 2, depth / 2));
}

void PDBox::setCorners(const vec3& a, const vec3& b)
{
    m_min.set(std::min(a.X, b.X), std::min(a.Y, b.Y), std::min(a.Z, b.Z));
    m_max.set(std::max(a.X, b.X), std::max(a.Y, b.Y), std::max(a.Z, b.Z));
    m_extent = m_max - m_min;
    m_edgeX.set(m_extent.X, 0.f, 0.f);
    m_edgeY.set(0.f, m_extent.Y, 0.f);
    m_edgeZ.set(0.f, 0.f, m_extent.Z);
    m_width = m_extent.X;
    m_height = m_extent.Y;
    m_depth = m_extent.Z;
    m_size = m_extent.X + m_extent.Y + m_extent.Z;
}

bool PDBox::within(const vec3& p) const
{
    return p.X >= m_min.X && p.Y >= m_min.Y && p.Z >= m_min.Z && p.X <= m_max.X && p.Y <= m_max.Y &&
           p.Z <= m_max.Z;
}

vec3 PDBox::generate(PSRandom& random) const
{
    const vec3 r = random.RandVec();
    return m_min + m_edgeX * r.X + m_edgeY * r.Y + m_edgeZ * r.Z;
}

void PDBox::transform(const core::CMatrix4<float>& m)
{
    m_min.set(-m_width / 2, -m_height / 2, -m_depth / 2);
    m_max.set(m_width / 2, m_height / 2, m_depth / 2);
    m_edgeX.set(m_width, 0.f, 0.f);
    m_edgeY.set(0.f, m_height, 0.f);
    m_edgeZ.set(0.f, 0.f, m_depth);
    m.transformVect(m_min);
    m.transformVect(m_max);
    m.rotateVect(m_edgeX);
    m.rotateVect(m_edgeY);
    m.rotateVect(m_edgeZ);
    m_extent = m_max - m_min;
}

// --- sphere ---

PDSphere::PDSphere(const vec3& centre, float r1, float r2)
    : m_centre(centre), m_outer(std::max(r1, r2)), m_inner(std::min(r1, r2))
{
    m_outerSq = m_outer * m_outer;
    m_innerSq = m_inner * m_inner;
    m_thickness = m_outer - m_inner;
    m_thin = m_inner == m_outer;
    m_size = m_thin ? 4.f * core::PI * m_outerSq
                    : 4.f / 3.f * core::PI * (m_outerSq * m_outer - m_innerSq * m_inner);
}

bool PDSphere::within(const vec3& p) const
{
    const float distanceSq = (p - m_centre).getLengthSQ();
    return distanceSq >= m_innerSq && distanceSq <= m_outerSq;
}

vec3 PDSphere::generate(PSRandom& random) const
{
    // A direction from a point of the cube kept only inside its inscribed ball, so that
    // directions are uniform. The radius is uniform, not the volume.
    vec3 d;
    do {
        d = random.RandVec() - vec3(0.5f, 0.5f, 0.5f);
    } while (d.getLengthSQ() > 0.25f);
    d.normalize();
    if (m_thin)
        return m_centre + d * m_outer;
    const float radius = static_cast<float>(m_inner + random.Rand() * m_thickness);
    return m_centre + d * radius;
}

void PDSphere::transform(const core::CMatrix4<float>& m)
{
    m_centre = m.getTranslation();
}

// --- cylinder ---

PDCylinder::PDCylinder(const vec3& p1, const vec3& p2, float r1, float r2)
    : m_base(p1), m_axis(p2 - p1), m_outer(std::max(r1, r2)), m_inner(std::min(r1, r2)),
      // transform rebuilds the cylinder from its height: a cylinder between two points keeps its
      // length there instead of collapsing to a disc.
      m_height(m_axis.getLength())
{
    perpendiculars(m_axis, m_u, m_v);
    m_outerSq = m_outer * m_outer;
    m_innerSq = m_inner * m_inner;
    m_thickness = m_outer - m_inner;
    m_inverseAxisLengthSq = inverseLengthSq(m_axis);
    m_thin = m_inner == m_outer;
    const float length = m_axis.getLength();
    m_size =
        m_thin ? length * 2.f * core::PI * m_outer : length * core::PI * (m_outerSq - m_innerSq);
}

PDCylinder::PDCylinder(float height, float radius)
    : m_base(0.f, -height / 2, 0.f), m_axis(0.f, height, 0.f), m_outer(radius), m_inner(0.f),
      m_height(height)
{
    perpendiculars(m_axis, m_u, m_v);
    m_outerSq = m_outer * m_outer;
    m_innerSq = 0.f;
    m_thickness = m_outer;
    m_inverseAxisLengthSq = inverseLengthSq(m_axis);
    m_thin = m_outer == 0.f;
    m_size = m_axis.getLength() * core::PI * m_outerSq;
}

bool PDCylinder::within(const vec3& p) const
{
    float distanceSq;
    const float t = alongAxis(p, m_base, m_axis, m_inverseAxisLengthSq, distanceSq);
    if (t < 0.f || t > 1.f)
        return false;
    return distanceSq >= m_innerSq && distanceSq <= m_outerSq;
}

vec3 PDCylinder::generate(PSRandom& random) const
{
    const double m = random.Rand();
    const double a = random.Rand() * 2 * kDrawPi;
    const double radius = m_inner + random.Rand() * m_thickness;
    return onRing(m_base, m_axis, m, radius, a, m_u, m_v);
}

void PDCylinder::transform(const core::CMatrix4<float>& m)
{
    m_base.set(0.f, -m_height / 2, 0.f);
    m_axis.set(0.f, m_height, 0.f);
    perpendiculars(m_axis, m_u, m_v);
    m.transformVect(m_base);
    m.rotateVect(m_axis);
    m.rotateVect(m_u);
    m.rotateVect(m_v);
    // A scaling matrix changes the axis's length, and within measures along it.
    m_inverseAxisLengthSq = inverseLengthSq(m_axis);
}

// --- point ---

bool PDPoint::within(const vec3& p) const
{
    return p == m_point;
}

vec3 PDPoint::generate(PSRandom&) const
{
    return m_point;
}

void PDPoint::transform(const core::CMatrix4<float>& m)
{
    m_point += m.getTranslation();
}

// --- line ---

PDLine::PDLine(const vec3& p1, const vec3& p2)
    : m_start(p1), m_offset(p2 - p1), m_direction(m_offset), m_length(m_offset.getLength())
{
    m_direction.normalize();
}

bool PDLine::within(const vec3& p) const
{
    // The projection on the direction equals the distance from the start only on the ray.
    const vec3 d = p - m_start;
    return std::fabs(d.dotProduct(m_direction) - d.getLength()) / m_length < 1e-7f;
}

vec3 PDLine::generate(PSRandom& random) const
{
    const double m = random.Rand();
    return vec3(static_cast<float>(m_start.X + m * m_offset.X),
                static_cast<float>(m_start.Y + m * m_offset.Y),
                static_cast<float>(m_start.Z + m * m_offset.Z));
}

void PDLine::transform(const core::CMatrix4<float>& m)
{
    m.transformVect(m_start);
    m.rotateVect(m_offset);
    m.rotateVect(m_direction);
}

// --- cone ---

PDCone::PDCone(const vec3& apex, const vec3& base, float r1, float r2)
    : m_apex(apex), m_axis(base - apex), m_outer(std::max(r1, r2)), m_inner(std::min(r1, r2))
{
    perpendiculars(m_axis, m_u, m_v);
    m_outerSq = m_outer * m_outer;
    m_innerSq = m_inner * m_inner;
    m_thickness = m_outer - m_inner;
    // A zero axis keeps every point at t = 0, the apex.
    m_inverseAxisLengthSq = inverseLengthSq(m_axis);
    m_thin = m_inner == m_outer;
    const float lengthSq = m_axis.getLengthSQ();
    m_size = m_thin ? core::PI * m_outer * std::sqrt(lengthSq + m_outerSq)
                    : core::PI / 3.f * (m_outerSq - m_innerSq) * std::sqrt(lengthSq);
}

bool PDCone::within(const vec3& p) const
{
    float distanceSq;
    const float t = alongAxis(p, m_apex, m_axis, m_inverseAxisLengthSq, distanceSq);
    if (t < 0.f || t > 1.f)
        return false;
    const float inner = t * m_inner;
    const float outer = t * m_outer;
    return distanceSq >= inner * inner && distanceSq <= outer * outer;
}

vec3 PDCone::generate(PSRandom& random) const
{
    const double m = random.Rand();
    const double a = random.Rand() * 2 * kDrawPi;
    const double radius = (m_inner + random.Rand() * m_thickness) * m;
    return onRing(m_apex, m_axis, m, radius, a, m_u, m_v);
}

// --- blob ---

PDBlob::PDBlob(const vec3& centre, float s)
    : m_centre(centre), m_deviation(s),
      // 1e-12 keeps a zero deviation from dividing by zero.
      m_exponentFactor(static_cast<float>(-0.5 / ((s + 1e-12) * (s + 1e-12)))),
      m_densityFactor(static_cast<float>(0.3989423 / (s + 1e-12)))
{
}

bool PDBlob::within(const vec3& p) const
{
    const float distanceSq = (p - m_centre).getLengthSQ();
    const double density =
        std::exp(static_cast<double>(distanceSq) * m_exponentFactor) * m_densityFactor;
    return density > lrand48() * (1.0 / 2147483648.0);
}

vec3 PDBlob::generate(PSRandom& random) const
{
    return m_centre + random.NRandVec(m_deviation);
}

void PDBlob::transform(const core::CMatrix4<float>& m)
{
    m_centre = m.getTranslation();
}

}  // namespace ps
}  // namespace talvek
