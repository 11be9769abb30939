#version 120
// A material of BSDF closures: a diffuse base in stripes under a glossy
// Blinn coat that reflects what is around it.
void main() {
  float stripe = step(0.5, fract(tr_Position.y * 4.0));
  vec3 base = mix(vec3(0.8, 0.25, 0.1), vec3(0.9, 0.8, 0.3), stripe);
  tr_brdf_diffuse(tr_DiffuseBRDFSettings(base * 0.8, tr_Normal, 0.3, vec3(0.0)));
  tr_GlossyBRDFSettings coat;
  coat.color = vec3(0.2);
  coat.normal = tr_Normal;
  coat.highlightGlossiness = 0.8;
  coat.reflectionGlossiness = 0.85;
  coat.subdivs = 3;
  coat.traceMode = 1;
  coat.transparency = vec3(0.0);
  coat.anisotropyDirection = vec3(0.0);
  tr_brdf_blinn(coat);
  gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
}
