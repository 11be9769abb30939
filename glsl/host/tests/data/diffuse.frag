#version 120
// One diffuse closure of a tweakable albedo.
uniform vec3 albedo = vec3(1.0, 1.0, 1.0);
void main() {
  tr_brdf_diffuse(tr_DiffuseBRDFSettings(albedo, tr_Normal, 0.0, vec3(0.0)));
}
