// Rings about the middle of the texture space, blended between two colours,
// darkened towards the edges.
void main() {
  vec2 uv = gl_TexCoord[0].xy;
  float r = length(uv - vec2(0.5));
  float ring = 0.5 + 0.5 * sin(40.0 * r);
  vec3 c = mix(vec3(0.9, 0.3, 0.1), vec3(0.1, 0.4, 0.9), ring);
  gl_FragColor = vec4(c * (1.0 - r), 1.0);
}
