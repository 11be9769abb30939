// The type names paramdump's -input and -output accept, and their counterparts.
#pragma once

// The code of an input type name ("float texture" 13), or 10000 when unknown.
int inputTypeCode(const char* name);
// The code of an output type name ("float texture" 1001), or 10000 when unknown.
int outputTypeCode(const char* name);
// The input texture type of an output one and back; 10000 for every other code.
int counterpartType(int code);
