// Diagonal stripes in screen space, their colours and width from the
// material's uniforms.
uniform vec3 base_colour;
uniform vec3 stripe_colour;
uniform float stripe_width;
void main() {
  float s = step(0.5, fract((gl_FragCoord.x + gl_FragCoord.y) / stripe_width));
  gl_FragColor = vec4(mix(base_colour, stripe_colour, s), 1.0);
}
