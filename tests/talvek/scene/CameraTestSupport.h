// What the camera and frustum tests share: glm matrices as the engine's, element-wise matrix
// comparison, a null driver with a chosen screen orientation that logs the transforms it is
// given, and a render target of a chosen size.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "talvek/core/CMatrix4.h"
#include "talvek/video/IRenderTarget.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace cameratest {

using V3 = talvek::core::vector3d<float>;
using Matrix = talvek::core::CMatrix4<float>;

inline glm::vec3 toGlm(const V3& v)
{
    return glm::vec3(v.X, v.Y, v.Z);
}

// glm's column-major storage is the engine's element order.
inline Matrix fromGlm(const glm::mat4& m)
{
    Matrix out(talvek::core::EM4CONST_NOTHING);
    std::copy(glm::value_ptr(m), glm::value_ptr(m) + 16, out.pointer());
    return out;
}

// Every element within a relative 2e-6 (1e-6 absolute near 0).
inline void expectMatrixNear(const Matrix& actual, const Matrix& expected)
{
    for (int i = 0; i < 16; ++i) {
        const float e = expected[i];
        EXPECT_NEAR(actual[i], e, 2e-6f * std::max(1.0f, std::fabs(e))) << "element " << i;
    }
}

class CSizedRenderTarget : public talvek::video::IRenderTarget {
public:
    CSizedRenderTarget(int width, int height) : m_size(width, height) {}
    talvek::core::dimension2d<int> getSize() const override { return m_size; }
    void bind() override {}
    void unbind() override {}

private:
    talvek::core::dimension2d<int> m_size;
};

// Logs the state of every setTransform, in order.
class CCameraDriver : public testsupport::scene::CLoggingDriver {
public:
    talvek::video::E_ORTHO_ORIENTATION getOrientation3D() const override { return orientation; }
    void setTransform(talvek::video::E_TRANSFORMATION_STATE state, const Matrix& m) override
    {
        transforms.push_back(state);
        CLoggingDriver::setTransform(state, m);
    }

    talvek::video::E_ORTHO_ORIENTATION orientation = talvek::video::EOO_0;
    std::vector<int> transforms;
};

}  // namespace cameratest
