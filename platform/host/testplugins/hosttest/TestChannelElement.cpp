#include "platform/host/testplugins/hosttest/TestChannelElement.h"

#include "platform/host/testplugins/hosttest/TestHostShell.h"

namespace {

// The library's running control identifiers start above the fixed ones of
// its other blocks (10000 to 10218).
constinit ControlIdCounter controlIds(11000);

constexpr const char* kTitle = "TestChannelElement parameters";
TestHostClassDesc<TestChannelElement> elementDesc("TestChannelElement", RENDER_ELEMENT_CLASS_ID,
                                                  Class_ID(0x7e571004, 0x2a5c0004));
TUtils::TeskRenderElementParams elementParams(&elementDesc, kTitle, controlIds);

}  // namespace

TestChannelElement::TestChannelElement() : TeskRenderElement(&elementDesc, kTitle) {}

ClassDesc2* TestChannelElement::classDesc() { return &elementDesc; }
