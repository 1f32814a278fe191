// Skinning by an array of bone matrices; weights past the skin's influences are masked off.
attribute vec3 position;
attribute vec4 skinWeights;
attribute vec4 skinIndices;
uniform mat4 boneMatrices[8];
uniform vec4 weightMask;
uniform mat4 worldViewProjection;

void main()
{
    vec4 p = vec4(position, 1.0);
    vec4 w = skinWeights * weightMask;
    vec4 skinned = w.x * (boneMatrices[int(skinIndices.x)] * p) +
                   w.y * (boneMatrices[int(skinIndices.y)] * p) +
                   w.z * (boneMatrices[int(skinIndices.z)] * p) +
                   w.w * (boneMatrices[int(skinIndices.w)] * p);
    gl_Position = worldViewProjection * vec4(skinned.xyz, 1.0);
}
