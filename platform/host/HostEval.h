// hostprobe's -eval: a host texture map evaluated over a grid of uvw, or a
// host material shaded over a sphere, through the renderer's shade context
// (TeskShadeContext) over a core context of its own, into an image.
//
// Texture map: pixel (x, y) of a W x H image answers EvalColor at
// uvw = ((x + 0.5) / W, 1 - (y + 0.5) / H, 0) (v up, as the image is seen).
// Material: an orthographic view of the unit sphere along -z filling the
// image, each covered pixel centre shaded once by Shade at the sphere's
// point with uvw (longitude / 2 pi + 0.5, latitude / pi + 0.5, 0), lit as in
// a white furnace (the core's diffuse light 1 everywhere, the global light
// manager's indirect light the weight it is asked with, the environment
// white): a diffuse material shows its albedo. Colour = the output's c,
// alpha = 1 - the mean of its t; pixels off the sphere are (0, 0, 0, 0).
// The object's render brackets (and a material's TRenderMtl ones) run around
// the evaluation at time 0, the renderer for the host's log on standard
// error. Main thread.
#pragma once
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/ReferenceTarget.h"
#include "platform/imagefile/ImageFile.h"

#include <string>
#include <vector>

// The shade context's fields that -sc sets at every point: "node" (a node
// of the host scene: Node, its object frame, and NodeID its render id),
// "nodeID", "mtlNum" (integers), "P" (x,y,z: the point in world space,
// for a texture map), "uvw" (u,v,w: a texture map's coordinates at every
// pixel, in place of the grid's), "points" (a text file of world points, x y
// z a line: pixel i in row order takes point i as P, the others P), "doMaps"
// (0 or 1), "N" (x,y,z: the shading normal), "basis" (ux,uy,uz,vx,vy,vz,wx,wy,wz:
// the uvw basis of map channel 1, the only channel with one; none without
// it). Two more choose what a texture map's -eval shows: "perturb=1" its
// EvalNormalPerturb (x, y, z, alpha 1) in place of its colour, and
// "context=host" a shade context of the host's own (not the renderer's).
struct ShadeFields {
  INode* node = nullptr;
  int nodeID = -1;
  int mtlNum = 0;
  bool hasP = false;
  Point3 p;
  std::vector<Point3> points;
  bool hasUVW = false;
  Point3 uvw;
  int doMaps = 1;
  bool hasN = false;
  Point3 n;
  bool hasV = false;  // the view direction (the renderer's context only)
  Point3 v;
  bool hasBasis = false;
  Point3 basis[3];
  bool perturb = false;
  bool hostContext = false;
};

class HostScene;
// Sets the field of "name=value"; false with the reason (naming the field).
bool setShadeField(const std::string& assignment, HostScene* scene, ShadeFields& fields, std::string& why);

// False with the reason when `obj` is neither a texture map nor a material.
bool evalHostObject(ReferenceTarget* obj, int width, int height, TUtils::Image& image, std::string& why,
                    const ShadeFields& fields = {});
