// Emission domains: regions of space that particle systems draw birth positions from. Each kind
// tests whether a point lies inside it, draws a point with a system's generator, follows a
// matrix and reports a size. Domains are plain values owned by whoever made them; copy() returns
// a new one owned by the caller. Not thread-safe.
#pragma once

#include "particlesystem/PSAlloc.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace ps {

class PSRandom;

using vec3 = core::vector3d<float>;

class PDomain {
public:
    enum E_TYPE { EDT_BOX, EDT_SPHERE, EDT_CYLINDER, EDT_POINT, EDT_LINE, EDT_CONE, EDT_BLOB };

    virtual bool within(const vec3& p) const = 0;
    virtual vec3 generate(PSRandom& random) const = 0;
    virtual void transform(const core::CMatrix4<float>& m) = 0;
    virtual float size() const = 0;
    virtual int getType() const = 0;
    virtual PDomain* copy() const = 0;
    virtual ~PDomain() = default;
};

// Axis-aligned when built; transform maps it as a parallelepiped of its construction extents.
class PDBox : public PDomain {
public:
    PDBox(const vec3& a, const vec3& b);
    // Centred on the origin.
    PDBox(float width, float height, float depth);
    bool within(const vec3& p) const override;
    vec3 generate(PSRandom& random) const override;
    // Absolute: the box of the construction extents centred at the origin, mapped by m.
    void transform(const core::CMatrix4<float>& m) override;
    float size() const override { return m_size; }
    int getType() const override { return EDT_BOX; }
    PDomain* copy() const override { return PS_NEW PDBox(*this); }

    const vec3& getMin() const { return m_min; }
    const vec3& getMax() const { return m_max; }

private:
    void setCorners(const vec3& a, const vec3& b);

    vec3 m_min, m_max, m_extent;
    float m_size = 0.f;
    float m_width = 0.f, m_height = 0.f, m_depth = 0.f;
    vec3 m_edgeX, m_edgeY, m_edgeZ;
};

class PDSphere : public PDomain {
public:
    // The radii are sorted: either may be the inner one.
    PDSphere(const vec3& centre, float r1, float r2);
    bool within(const vec3& p) const override;
    vec3 generate(PSRandom& random) const override;
    // The centre moves to m's translation; rotation and scale are ignored.
    void transform(const core::CMatrix4<float>& m) override;
    float size() const override { return m_size; }
    int getType() const override { return EDT_SPHERE; }
    PDomain* copy() const override { return PS_NEW PDSphere(*this); }

private:
    vec3 m_centre;
    float m_outer = 0.f, m_inner = 0.f, m_outerSq = 0.f, m_innerSq = 0.f, m_thickness = 0.f;
    float m_size = 0.f;
    bool m_thin = false;
};

class PDCylinder : public PDomain {
public:
    // Base p1, top p2; the radii are sorted.
    PDCylinder(const vec3& p1, const vec3& p2, float r1, float r2);
    // Vertical, centred on the origin.
    PDCylinder(float height, float radius);
    bool within(const vec3& p) const override;
    vec3 generate(PSRandom& random) const override;
    // Absolute: the vertical cylinder of the construction height, mapped by m.
    void transform(const core::CMatrix4<float>& m) override;
    float size() const override { return m_size; }
    int getType() const override { return EDT_CYLINDER; }
    PDomain* copy() const override { return PS_NEW PDCylinder(*this); }

private:
    vec3 m_base, m_axis, m_u, m_v;
    float m_outer = 0.f, m_inner = 0.f, m_outerSq = 0.f, m_innerSq = 0.f, m_thickness = 0.f;
    float m_inverseAxisLengthSq = 0.f, m_size = 0.f, m_height = 0.f;
    bool m_thin = false;
};

class PDPoint : public PDomain {
public:
    explicit PDPoint(const vec3& p) : m_point(p) {}
    bool within(const vec3& p) const override;
    vec3 generate(PSRandom& random) const override;
    // Moves by m's translation, cumulatively.
    void transform(const core::CMatrix4<float>& m) override;
    float size() const override { return 1.f; }
    int getType() const override { return EDT_POINT; }
    PDomain* copy() const override { return PS_NEW PDPoint(*this); }

private:
    vec3 m_point;
};

class PDLine : public PDomain {
public:
    PDLine(const vec3& p1, const vec3& p2);
    bool within(const vec3& p) const override;
    vec3 generate(PSRandom& random) const override;
    // Cumulative; the length is kept.
    void transform(const core::CMatrix4<float>& m) override;
    float size() const override { return m_length; }
    int getType() const override { return EDT_LINE; }
    PDomain* copy() const override { return PS_NEW PDLine(*this); }

private:
    vec3 m_start, m_offset, m_direction;
    float m_length = 0.f;
};

class PDCone : public PDomain {
public:
    // The radii are those of the base, sorted.
    PDCone(const vec3& apex, const vec3& base, float r1, float r2);
    bool within(const vec3& p) const override;
    vec3 generate(PSRandom& random) const override;
    // A cone does not follow matrices.
    void transform(const core::CMatrix4<float>&) override {}
    float size() const override { return m_size; }
    int getType() const override { return EDT_CONE; }
    PDomain* copy() const override { return PS_NEW PDCone(*this); }

private:
    vec3 m_apex, m_axis, m_u, m_v;
    float m_outer = 0.f, m_inner = 0.f, m_outerSq = 0.f, m_innerSq = 0.f, m_thickness = 0.f;
    float m_inverseAxisLengthSq = 0.f, m_size = 0.f;
    bool m_thin = false;
};

// A normal distribution of deviation s about the centre.
class PDBlob : public PDomain {
public:
    PDBlob(const vec3& centre, float s);
    // A random test against the density, drawn from lrand48, not from a system's generator.
    bool within(const vec3& p) const override;
    vec3 generate(PSRandom& random) const override;
    // The centre moves to m's translation.
    void transform(const core::CMatrix4<float>& m) override;
    float size() const override { return 1.f; }
    int getType() const override { return EDT_BLOB; }
    PDomain* copy() const override { return PS_NEW PDBlob(*this); }

private:
    vec3 m_centre;
    float m_deviation = 0.f, m_exponentFactor = 0.f, m_densityFactor = 0.f;
};

}  // namespace ps
}  // namespace talvek
