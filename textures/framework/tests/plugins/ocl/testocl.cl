// The include file of the test plug-in TestOCLTexture: a helper its colour
// code may call, so that a kernel that forgets the include does not build.
float4 testOCLIdentity(float4 c) { return c; }
