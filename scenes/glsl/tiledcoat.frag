#version 120
// Tiles read from the material's texture at its first uvw generator's uvw, as the
// diffuse base of a BSDF closure list under a glossy Blinn coat.
uniform sampler2D tiles;
void main() {
  vec3 base = texture2D(tiles, gl_TexCoord[0].xy).rgb;
  tr_brdf_diffuse(tr_DiffuseBRDFSettings(base, tr_Normal, 0.0, vec3(0.0)));
  tr_GlossyBRDFSettings coat;
  coat.color = vec3(0.25);
  coat.normal = tr_Normal;
  coat.highlightGlossiness = 0.85;
  coat.reflectionGlossiness = 0.85;
  coat.subdivs = 3;
  coat.traceMode = 1;
  coat.transparency = vec3(0.0);
  coat.anisotropyDirection = vec3(0.0);
  tr_brdf_blinn(coat);
  gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
}
