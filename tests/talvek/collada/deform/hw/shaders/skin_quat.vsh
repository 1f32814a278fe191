// Skinning by blended unit dual quaternions: real parts in boneQuat0, dual parts in boneQuat1.
attribute vec3 position;
attribute vec4 skinWeights;
attribute vec4 skinIndices;
uniform vec4 boneQuat0[8];
uniform vec4 boneQuat1[8];
uniform vec4 weightMask;
uniform mat4 worldViewProjection;

void main()
{
    vec4 w = skinWeights * weightMask;
    ivec4 j = ivec4(skinIndices);
    vec4 first = boneQuat0[j.x];
    vec4 real = w.x * first;
    vec4 dual = w.x * boneQuat1[j.x];
    // Quaternions on the other hemisphere would turn the long way round.
    float s = sign(dot(first, boneQuat0[j.y]) + 1e-6);
    real += s * w.y * boneQuat0[j.y];
    dual += s * w.y * boneQuat1[j.y];
    s = sign(dot(first, boneQuat0[j.z]) + 1e-6);
    real += s * w.z * boneQuat0[j.z];
    dual += s * w.z * boneQuat1[j.z];
    s = sign(dot(first, boneQuat0[j.w]) + 1e-6);
    real += s * w.w * boneQuat0[j.w];
    dual += s * w.w * boneQuat1[j.w];
    float norm = length(real);
    real /= norm;
    dual /= norm;
    vec3 p = position + 2.0 * cross(real.xyz, cross(real.xyz, position) + real.w * position);
    vec3 t = 2.0 * (real.w * dual.xyz - dual.w * real.xyz + cross(real.xyz, dual.xyz));
    gl_Position = worldViewProjection * vec4(p + t, 1.0);
}
