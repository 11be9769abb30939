// The nodes of a sample tree as text, one line a node in depth-first order
// (count, weight sum, weighted position sum, irradiance sum, cell box; the
// floats in hexadecimal, exact), so that trees built in different processes
// compare bit for bit: the test material writes its tree, the tests build
// theirs from the saved map and compare the texts.
#pragma once
#include "shading/sss/IlluminationMap.h"

#include <cstdio>
#include <string>
#include <vector>

namespace TUtils::Testing {

inline std::string illuminationTreeText(const IlluminationMap& tree) {
  std::string out;
  std::vector<const IlluminationNode*> todo;
  if (tree.getRoot()) todo.push_back(tree.getRoot());
  char line[512];
  while (!todo.empty()) {
    const IlluminationNode* n = todo.back();
    todo.pop_back();
    std::snprintf(line, sizeof line, "%d %a  %a %a %a  %a %a %a  %a %a %a  %a %a %a%s\n", n->count, n->weight,
                  n->weightedPosition.x, n->weightedPosition.y, n->weightedPosition.z, n->irradiance.r,
                  n->irradiance.g, n->irradiance.b, n->boxMin.x, n->boxMin.y, n->boxMin.z, n->boxMax.x, n->boxMax.y,
                  n->boxMax.z, n->left ? "" : " leaf");
    out += line;
    if (n->left) {
      todo.push_back(n->right);
      todo.push_back(n->left);
    }
  }
  return out;
}

}  // namespace TUtils::Testing
