// Symbols of the stand-in core library `tesk` that plug-in libraries link.
#pragma once

#define TESK_CORE_API __attribute__((visibility("default")))
