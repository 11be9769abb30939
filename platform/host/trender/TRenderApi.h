// Symbols of the renderer for the host (libtesk_hosttrender.so) that host
// libraries and the renderer's side link.
#pragma once

#define TRENDER_API __attribute__((visibility("default")))
