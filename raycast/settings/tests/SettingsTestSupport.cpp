/*
 * Sets one test value per parameter of a plug-in class, runs the render and frame set-up, and
 * compares the resulting fields by exact equality. Expected values are collected in row order
 * while the parameters are set. The optional preset changes the renderer before set-up, and the
 * frame and render are closed after the comparison.
 */
#include "raycast/settings/tests/SettingsTestSupport.h"

#include "platform/core/TeskParameterListDesc.h"

#include <map>

namespace settingstest {

void checkEachParameterReachesItsField(const char* type, const std::vector<Field>& fields,
                                       const std::function<void(TeskRenderer&)>& preset) {
  SCOPED_TRACE(type);
  Object o(settingsLibrary(), type);
  ASSERT_TRUE(o.ok());
  const TeskParameterListDesc* pd = static_cast<TeskPluginDesc*>(o.desc)->paramListDesc;
  ASSERT_NE(pd, nullptr);
  std::vector<double> given;
  std::map<std::string, double> byName;  // a parameter feeding two fields is given once
  for (size_t i = 0; i < fields.size(); i++) {
    auto known = byName.find(fields[i].param);
    if (known != byName.end()) {
      // Keeps given[i] lined up with fields[i] when a parameter repeats.
      given.push_back(known->second);
      continue;
    }
    int k = pd->findParam(fields[i].param);
    ASSERT_GE(k, 0) << fields[i].param;
    const TeskParameterDescRecord& rec = pd->getParamRecord(k);
    double v = 0;
    switch (rec.type) {
      case PARAM_BOOL:
        v = rec.intDefault ? 0 : 1;
        o.set(fields[i].param, B(v != 0));
        break;
      case PARAM_INT:
        // Row 2 gives 1014, too large for an 8-bit field.
        v = 1000 + 7 * double(i);
        o.set(fields[i].param, I(int(v)));
        break;
      default:
        // Row 2 gives 3.0. Quarter steps like these are exact in a float, so a float field still
        // passes EXPECT_EQ.
        v = 0.5 + 1.25 * double(i);
        o.set(fields[i].param, F(v));
        break;
    }
    given.push_back(v);
    byName[fields[i].param] = v;
  }
  TeskRenderer r;
  if (preset) preset(r);
  beginRenderAndFrame(o, r);
  for (size_t i = 0; i < fields.size(); i++) EXPECT_EQ(fields[i].get(r), given[i]) << fields[i].param;
  endFrameAndRender(o, r);
}

}  // namespace settingstest
