// No skinning: the bind pose as the vertices hold it.
attribute vec3 position;
uniform mat4 worldViewProjection;

void main()
{
    gl_Position = worldViewProjection * vec4(position, 1.0);
}
