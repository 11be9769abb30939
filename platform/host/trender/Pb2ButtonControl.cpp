/*
 * Adds a single push button, inset 4 units on either side.
 */
#include "platform/host/trender/Pb2ButtonControl.h"

void Pb2ButtonControl::addTo(DlgTemplateConstructor& t, int y, int width) {
  t.AddCtrl(1, caption.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, "", 4, y, width - 8, 12, id);
}
