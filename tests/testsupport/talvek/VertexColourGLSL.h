// A GLSL program for drawing SVertex-like streams (a float position, four colour bytes) in clip
// space with their vertex colours: no transform, points of the driver's point size. The point size
// is also what makes the program count as linked, which needs one active uniform.
#pragma once

namespace testsupport {

constexpr const char* VERTEX_COLOUR_VERTEX = "attribute vec3 position;\n"
                                             "attribute vec4 color;\n"
                                             "uniform float pointsize;\n"
                                             "varying vec4 v_color;\n"
                                             "void main() {\n"
                                             "    v_color = color;\n"
                                             "    gl_Position = vec4(position, 1.0);\n"
                                             "    gl_PointSize = pointsize;\n"
                                             "}\n";
constexpr const char* VERTEX_COLOUR_FRAGMENT = "precision mediump float;\n"
                                               "varying vec4 v_color;\n"
                                               "void main() { gl_FragColor = v_color; }\n";

}  // namespace testsupport
