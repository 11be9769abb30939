#version 120
// The source of forged.pfrag: in the archive the load of `tex` before the
// lookup is replaced by a push of the number 0x41 (and a no-op).
uniform sampler2D tex;
void main() { gl_FragColor = texture2D(tex, vec2(0.5, 0.5)) + vec4(0.0, 0.0, 0.0, 1.0); }
