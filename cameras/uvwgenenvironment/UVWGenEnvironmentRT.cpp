// The real-time description of UVWGenEnvironment: three material-descriptor
// lines (the mapping, the direction matrix, the flips of the result
// transform), and OpenCL text that maps the ray direction on the device.
// The device mappings compute (u, t) and hand on (u, -t, 0) through the
// result transform.
#include "cameras/uvwgenenvironment/EnvironmentMapping.h"
#include "cameras/uvwgenenvironment/UVWGenEnvironment.h"
#include "platform/core/ShaderSource.h"

#include <cstring>
#include <string>

namespace TUtils {

namespace {

constexpr const char* materialDescriptor = "MaterialDescriptor";

// Declares dir, which the mapping texts read and some overwrite. It refers to tm, so the matrix
// lines of writeRTSource have to come before it.
const char* const directionLine = "float4 dir = matPostMultVec( &tm, rayState->rayDir );\n";
// Turns (x, y) into (-y, x), so a following atan2pi(dir.y, dir.x) measures the azimuth as atan2(x,
// -y). It changes dir in place and must stand between directionLine and the formula.
const char* const swapToMaxAxes = "float temp = dir.x; dir.x = dir.y; dir.y = temp;\ndir.x=-dir.x;\n";
// Needs u, v and dir declared already. The azimuth in half turns, -1 to 1, becomes u from 0 to 1,
// so +x lands at 0.5. Near the z axis the azimuth has no meaning and is fixed at 0, and dir.z is
// clamped so that a rounding past 1 cannot make acos return NaN.
const char* const sphericalTesk =
    "// Spherical Tesk\nfloat alpha, beta;\nif (dir.y*dir.y+dir.x*dir.x<1e-12f) { alpha=0.0f; beta=(dir.z>0.0f)? 0.0f : "
    "1.0f; }\nelse {\n\talpha=atan2pi(dir.y, dir.x);\n\tif (dir.z<-1.0f) dir.z=-1.0f;\n\tif (dir.z>1.0f) "
    "dir.z=1.0f;\n\tbeta=acos(dir.z)/pi();\n}\nu=alpha*0.5f+0.5f;\nv=beta;\n";

// Appends the formula that leaves its result in the device variables u and v, where v holds t,
// counted from the top. The tests compare this text byte for byte, so even the differing order of
// the declarations matters.
void appendMapping(ShaderSource& s, int index) {
  switch (index) {
    case mappingAngular:
      s.append(directionLine);
      s.append("float u,v;\n");
      s.append("float len=sqrt(dir.x*dir.x+dir.z*dir.z);\n");
      s.append("if (len<1e-6f) { u = 0.5f; v = 0.5f; }\n");
      s.append("else {\n");
      // The factor is 1 / (2 pi), so the distance from the centre is the angle to +y as a share of
      // a full turn: +x has angle pi / 2 and gives u = 0.75, v = 0.5.
      s.append("\tfloat r=0.159154943f*acos(clamp(dir.y, -1.0f, 1.0f))/len;\n");
      s.append("\tu = 0.5f+dir.x*r;\n");
      s.append("\tv = 0.5f-dir.z*r;\n");
      s.append("}\n");
      break;
    case mappingCubic:
      s.append("float u,v;\n");
      s.append(directionLine);
      // Picks the dominant axis, projects onto that face and places it in a grid three squares
      // wide and four high. A tie goes to the later axis. For +x the side is 0 and uc and vc are
      // 0.5, so u = 1/6 + 2/3 = 0.833 and v = 1/8 + 1/4 = 0.375.
      s.append(
          "// Cube map\nint j=(fabs(dir.x) > fabs(dir.y)) ? ((fabs(dir.x) > fabs(dir.z)) ? 0 : 2) : ((fabs(dir.y) > "
          "fabs(dir.z)) ? 1 : 2);\nfloat dirArr[3] = { dir.x, dir.y, dir.z };\nint side=(dirArr[j]<0.0f) ? 2*j+1 : "
          "2*j;\nfloat4 ndir;\n// mapDir( side, dir )\nswitch (side) {\n\tcase 0: ndir = (float4)(-dir.y, -dir.z, dir.x, "
          "0.0f); break; // +X\n\tcase 1: ndir = (float4)(dir.y, -dir.z, -dir.x, 0.0f); break; // -X\n\tcase 2: ndir = "
          "(float4)(dir.x, -dir.z, dir.y, 0.0f); break; // +Y\n\tcase 3:\tndir = (float4)(dir.x, dir.z, -dir.y, 0.0f); "
          "break; // -Y\n\tcase 4: ndir = (float4)(dir.x, dir.y, dir.z, 0.0f); break; // +Z\n\tcase 5: ndir = "
          "(float4)(dir.x, -dir.y, -dir.z, 0.0f); break; // -Z\n}\nfloat k=1.0f/ndir.z;\nfloat "
          "uc=ndir.x*k*0.5f+0.5f;\nfloat vc=ndir.y*k*0.5f+0.5f;\nif (uc<0.0f) uc=0.0f;\nif (vc<0.0f) vc=0.0f;\nfloat "
          "squareSizeX=1.0f/3.0f;\nfloat squareSizeY=1.0f/4.0f;\nuc*=squareSizeX;\nvc*=squareSizeY;\nswitch (side) "
          "{\n\tcase 0: u=uc+2.0f*squareSizeX; v=vc+1.0f*squareSizeY; break; // Right\n\tcase 1: u=uc; "
          "v=vc+1.0f*squareSizeY; break; // Left\n\tcase 2: u=uc+1.0f*squareSizeX; v=vc+1.0f*squareSizeY; break; // "
          "Forward\n\tcase 3: u=uc+1.0f*squareSizeX; v=vc+3.0f*squareSizeY; break; // Back\n\tcase 4: "
          "u=uc+1.0f*squareSizeX; v=vc; break; // Top\n\tcase 5: u=uc+1.0f*squareSizeX; v=vc+2.0f*squareSizeY; break; "
          "// Bottom\n}\n");
      break;
    case mappingSpherical:
      s.append("float u,v;\n");
      s.append(directionLine);
      // Here the azimuth is brought into 0 to 1 and then reversed: -y gives -0.25, then 0.75, and
      // so u = 0.25 with v = 0.5. At a pole alpha is 0 and u is 1.
      s.append(
          "// Spherical map\nfloat alpha, beta;\nif (dir.y*dir.y+dir.x*dir.x<1e-12f) { alpha=0.0f; beta=(dir.z>0.0f)? "
          "0.0f : 1.0f; }\nelse {\n\talpha=atan2pi(dir.y, dir.x)*0.5f;\n\tif (alpha<0.0f) alpha+=1.0f;\n\tif "
          "(dir.z<-1.0f) dir.z=-1.0f;\n\tif (dir.z>1.0f) dir.z=1.0f;\n\tbeta=acos(dir.z)/pi();\n}\nu=1.0f-alpha;\nv=beta;\n");
      break;
    case mappingMirrorBall:
      s.append(directionLine);
      // Finds the ball's normal halfway between two directions and uses its x and z as the
      // position: +y lands in the centre at (0.5, 0.5), and +x gives u = 0.146.
      s.append(
          "float u,v;\ndir.x=-dir.x;\ndir.y=-dir.y;\nfloat4 "
          "bisector=normalize((dir+(float4)(0.f,-1.f,0.f,0.f))*0.5f);\nu=bisector.x*0.5f+0.5f;\nv=-bisector.z*0.5f+0.5f;\n");
      break;
    case mappingMaxSpherical:
      s.append("float u,v;\n");
      s.append(directionLine);
      s.append(swapToMaxAxes);
      s.append(sphericalTesk);
      break;
    case mappingSphericalTesk:
      s.append("float u,v;\n");
      s.append(directionLine);
      s.append(sphericalTesk);
      break;
    case mappingMaxCylindrical:
      s.append(directionLine);
      s.append("float u,v;\nfloat alpha, beta;\nfloat res;\n");
      s.append(swapToMaxAxes);
      // Unlike the spherical texts, beta stays in radians, so the lower pole is pi() and not 1.
      // The four tangent pieces meet at 0.25, 0.5 and 0.75, at 45, 90 and 135 degrees from +z.
      s.append(
          "if (dir.y*dir.y+dir.x*dir.x<1e-12f) { alpha=0.0f; beta=(dir.z>0.0f)? 0.0f : pi(); }\nelse "
          "{\n\talpha=atan2pi(dir.y, dir.x);\n\tif (dir.z<-1.0f) dir.z=-1.0f;\n\tif (dir.z>1.0f) "
          "dir.z=1.0f;\n\tbeta=acos(dir.z);\n}\nif(beta < (pi()/4.0f)) {\n\tres = 0.25f*tan(beta);\n}\nelse if(beta < "
          "(pi()/2.0f)) {\n\tres = 0.5f - 0.25f*tan(pi()/2.0f - beta);\n}\nelse if(beta < (3.0f*pi()/4.0f)) {\n\tres = "
          "0.5f + 0.25f*tan(beta - pi()/2.0f);\n}\nelse {\n\tres = 1.0f - 0.25f*tan(pi() - beta);\n}\nu=alpha*0.5f + "
          "0.5f;\nv=res;\n");
      break;
    case mappingMaxShrinkWrap:
      s.append("float u,v;\n");
      s.append(directionLine);
      s.append(swapToMaxAxes);
      // A polar layout: beta sets the distance from the centre and alpha the angle around it. +z
      // falls on (0.5, 0.5), and the -z pole, whose azimuth is fixed, falls on the rim at u = 1, v
      // = 0.5.
      s.append(
          "float alpha, beta;\nif (dir.y*dir.y+dir.x*dir.x<1e-12f) { alpha=0.0f; beta=(dir.z>0.0f)? 0.0f : pi(); "
          "}\nelse {\n\talpha=atan2pi(dir.y, dir.x);\n\tif (dir.z<-1.0f) dir.z=-1.0f;\n\tif (dir.z>1.0f) "
          "dir.z=1.0f;\n\tbeta=acos(dir.z);\n}\nalpha = (alpha + 1.0f)*pi();\nfloat fraction = beta/pi();\nu = 0.5f - "
          "0.5f*fraction*cos(alpha);\nv = 0.5f + 0.5f*fraction*sin(alpha);\n");
      break;
    // The screen mapping and an unknown index have no formula; writeRTSource returns for both
    // before it calls this.
    default: break;
  }
}

}  // namespace

int UVWGenEnvironment::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& s,
                                     OCLData*) {
  const std::string out = output ? output : "";
  const Matrix& m = uvw_matrix;
  // The descriptor answers one output and describes the mapping by number, so an unknown mapping
  // is still written, as -1. A null target falls through to the device text.
  if (target && std::strcmp(target, materialDescriptor) == 0) {
    if (out != "parameters") return 0;
    s.printf("env_mapping %i\n", mappingIndex);
    s.printf("env_tex_transform %f,%f,%f,%f,%f,%f,%f,%f,%f\n", m[0].x, m[0].y, m[0].z, m[1].x, m[1].y, m[1].z, m[2].x,
             m[2].y, m[2].z);
    // Keeps just the signs of two diagonal entries: -2 is written as -1, zero also counts as a
    // flip, and the offset is left out.
    s.printf("env_hvflips %f,%f\n", uvw_transform.m[0].x > 0 ? 1.0 : -1.0, uvw_transform.m[1].y > 0 ? 1.0 : -1.0);
    return 1;
  }
  if (out != "hitUVW") return 0;
  if (mappingIndex == mappingUnknown) {
    // The keyword is scene text and could hold a line break that ends the comment, so commentSafe
    // replaces such characters.
    s.printf("//WARNING: [UVWGenEnvironment] Unknown mapping type \"%s\"\n", commentSafe(mapping_type.ptr(), '?').c_str());
    return 1;
  }
  const char* keyword = mapping_type.ptr();
  if (!keyword) return 0;
  // An index other than -1 means the keyword matched the fixed table in frameBegin, so it is
  // printed as it stands.
  s.printf("// NOTE: mapping = %s\n", keyword);
  s.printf("// NOTE: mappingType = %d\n", mappingIndex);
  s.printf("Matrix33 tm;\nMatrix43 ttm;\ntm.col1 = (float4)( %f, %f, %f, 0.0f );\ntm.col2 = (float4)( %f, %f, %f, "
           "0.0f );\ntm.col3 = (float4)( %f, %f, %f, 0.0f );\n",
           m[0].x, m[0].y, m[0].z, m[1].x, m[1].y, m[1].z, m[2].x, m[2].y, m[2].z);
  const Matrix& t = uvw_transform.m;
  const TracePoint& o = uvw_transform.offs;
  s.printf("ttm.col1 = (float4)( %f, %f, %f, 0.0f );\nttm.col2 = (float4)( %f, %f, %f, 0.0f );\nttm.col3 = (float4)( "
           "%f, %f, %f, 0.0f );\nttm.offset = (float4)( %f, %f, %f, 0.0f );\n",
           t[0].x, t[0].y, t[0].z, t[1].x, t[1].y, t[1].z, t[2].x, t[2].y, t[2].z, o.x, o.y, o.z);
  // By now the notes and both matrices are in the source, so a result of 0 does not mean that
  // nothing was written.
  if (mappingIndex == mappingScreen) return 0;
  appendMapping(s, mappingIndex);
  // The id becomes part of the variable name, which keeps two generators in one shader from
  // declaring the same uvw variable.
  const int id = int(PluginInterface::getPluginId(static_cast<RTTexInterface*>(this)));
  s.printf("float4 uvw%d = (float4)( u, -v, 0.0f, 0.0f );\n", id);
  s.printf("%s = matPostMultVec43( &ttm, uvw%d );\n", varName ? varName : "", id);
  return 1;
}

}  // namespace TUtils
