#version 120
// A shader that builds BSDF closures and calls the host: trace, light
// evaluation, indirect light and occlusion.
uniform vec3 diffuseColor;
uniform float glossiness;

void main() {
  tr_DiffuseBRDFSettings d;
  d.color = diffuseColor;
  d.normal = tr_Normal;
  d.roughness = 0.25;
  d.transparency = vec3(0.0);
  tr_brdf_diffuse(d);
  tr_GlossyBRDFSettings g;
  g.color = vec3(0.5);
  g.normal = tr_Normal;
  g.highlightGlossiness = glossiness;
  g.reflectionGlossiness = glossiness * 0.5;
  g.subdivs = 8;
  g.traceMode = 1;
  g.anisotropyDirection = vec3(1.0, 0.0, 0.0);
  tr_brdf_blinn(g);
  tr_MirrorBRDFSettings m = tr_MirrorBRDFSettings(vec3(0.9), tr_Normal, vec3(0.1));
  tr_brdf_mirror(m);
  tr_LightIterator light;
  tr_evalLight(2, tr_Position, tr_Normal, light);
  vec4 traced = tr_trace(13, tr_Normal) + tr_trace(12, tr_Normal, 1.5);
  tr_TraceOptions options;
  options.rayType = 3;
  options.ior = 1.33;
  options.ray = vec3(0.0, 0.0, 1.0);
  options.normal = tr_Normal;
  options.weight = vec3(1.0);
  vec4 optioned = tr_trace(options);
  vec3 indirect = tr_irradiance(tr_Normal, 0.5);
  float ao = tr_occlusion();
  tr_brdf_light(tr_LightBRDFSettings(vec3(1.0), vec3(0.0), 1, 0));
  vec3 sample = tr_randomSample(5, 4);
  gl_FragColor = vec4(light.contribution * light.dot_nl + indirect + sample, ao) + traced + optioned;
}
