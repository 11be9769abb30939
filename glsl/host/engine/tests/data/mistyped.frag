#version 120
// A special uniform of the wrong type: the engine feeds refracted_ior a float.
uniform mat4 refracted_ior;
void main() { gl_FragColor = refracted_ior[0]; }
