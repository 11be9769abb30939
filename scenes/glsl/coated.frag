#version 120
// A coloured diffuse base under a glossy white coat: the host material's
// closure road.
uniform vec3 base_color = vec3(0.8, 0.3, 0.2);
uniform float glossiness = 0.8;
void main() {
  tr_brdf_diffuse(tr_DiffuseBRDFSettings(base_color, tr_Normal, 0.0, vec3(0.0)));
  tr_GlossyBRDFSettings g;
  g.color = vec3(0.25);
  g.normal = tr_Normal;
  g.highlightGlossiness = glossiness;
  g.reflectionGlossiness = glossiness;
  g.subdivs = 4;
  g.traceMode = 1;
  g.transparency = vec3(0.0);
  g.anisotropy = 0.0;
  g.soften = 0.0;
  g.anisotropyRotation = 0.0;
  g.anisotropyDirection = vec3(0.0);
  tr_brdf_blinn(g);
  gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
}
