#version 120
// The angle, trigonometric, exponential and common built-ins, each term
// scaled by its own weight so a wrong opcode shows.
uniform float x;
uniform vec3 v;

void main() {
  float r = radians(x) + degrees(x) * 0.01;
  float t = sin(x) + cos(x) * 2.0 + tan(x * 0.3) * 4.0;
  float inv = asin(x * 0.2) + acos(x * 0.2) * 2.0 + atan(x) * 4.0 + atan(x, 2.0) * 8.0;
  float e = pow(abs(x) + 0.5, 1.7) + exp(x * 0.5) * 2.0 + log(abs(x) + 1.0) * 4.0 + exp2(x) * 8.0 +
            log2(abs(x) + 3.0) * 16.0 + sqrt(abs(x)) * 32.0 + inversesqrt(abs(x) + 1.0) * 64.0;
  vec3 c = abs(v) + sign(v) * 2.0 + floor(v * 3.0) * 4.0 + ceil(v * 3.0) * 8.0 + fract(v * 3.0) * 16.0;
  vec3 m = mod(v * 7.0, 2.0) + mod(v, vec3(0.3, 0.7, 1.1)) * 2.0 + min(v, 0.25) * 4.0 + max(v, vec3(0.1)) * 8.0 +
           min(v, v.zxy) * 16.0 + max(v, 0.5) * 32.0;
  vec3 k = clamp(v, -0.5, 0.5) + clamp(v, vec3(0.0), v.yzx) * 2.0 + mix(v, v.zxy, 0.3) * 4.0 +
           mix(v, vec3(1.0), vec3(0.2, 0.4, 0.6)) * 8.0 + step(0.1, v) * 16.0 + step(v, v.yzx) * 32.0 +
           smoothstep(-1.0, 1.0, v) * 64.0 + smoothstep(vec3(-1.0), vec3(0.5, 1.0, 2.0), v) * 128.0;
  gl_FragColor = vec4(r + t, inv + e, c.x + c.y + c.z, dot(m + k, vec3(1.0, 0.5, 0.25)));
}
