// Skinning by the rows of the bone matrices in a float texture, four texels per joint.
attribute vec3 position;
attribute vec4 skinWeights;
attribute vec4 skinIndices;
uniform sampler2D boneTexture;
uniform float boneTextureParams;
uniform vec4 weightMask;
uniform mat4 worldViewProjection;

vec3 moved(float joint, vec4 p)
{
    float u = (4.0 * joint + 0.5) * boneTextureParams;
    vec4 x = texture2DLod(boneTexture, vec2(u, 0.5), 0.0);
    vec4 y = texture2DLod(boneTexture, vec2(u + boneTextureParams, 0.5), 0.0);
    vec4 z = texture2DLod(boneTexture, vec2(u + 2.0 * boneTextureParams, 0.5), 0.0);
    return vec3(dot(x, p), dot(y, p), dot(z, p));
}

void main()
{
    vec4 p = vec4(position, 1.0);
    vec4 w = skinWeights * weightMask;
    vec3 skinned = w.x * moved(skinIndices.x, p) + w.y * moved(skinIndices.y, p) +
                   w.z * moved(skinIndices.z, p) + w.w * moved(skinIndices.w, p);
    gl_Position = worldViewProjection * vec4(skinned, 1.0);
}
