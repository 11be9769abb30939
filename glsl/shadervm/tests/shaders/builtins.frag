#version 120
// Built-in variables of the profile and of the dialect, the derivatives the
// host serves, and the depth output.
uniform int n;

void main() {
  vec4 fc = gl_FragCoord;
  float facing = gl_FrontFacing ? 1.0 : -1.0;
  vec4 tc = gl_TexCoord[1];
  float depthSpan = gl_DepthRange.far - gl_DepthRange.near + gl_DepthRange.diff;
  vec4 eye = gl_ModelViewMatrix * vec4(tr_Position, 1.0);
  float lights = float(tr_NumLights);
  float time = tr_FrameData.frameTime + float(tr_FrameData.imageResolution.y);
  vec3 du = tr_TextureDu[1];
  float derivatives = dFdx(fc.y) + dFdy(fc.x) * 2.0 + fwidth(fc.w) * 4.0;
  gl_FragColor = vec4(fc.x * facing + tc.y, depthSpan + eye.z, lights + time, dot(tr_Normal, du) + derivatives);
  gl_FragDepth = fc.z * 0.5;
}
