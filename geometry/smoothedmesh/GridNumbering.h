// The numbering of a smoothed face's tessellation at level L (2^L segments a
// side): grid points row by row, grid triangles row by row, their uvw, and the
// triangle holding a uvw point with the point's weights in it. A triangle
// face's uvw are the weights of its three vertices; a quad's are (0, u, v).
// Valid for L up to 14 (the counts fit 32 bits); faces stay at 11 or below.
// Pure functions, callable from any thread.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

inline int quadPointCount(int L) { return ((1 << L) + 1) * ((1 << L) + 1); }
inline int triPointCount(int L) { return ((1 << L) + 2) * ((1 << L) + 1) / 2; }
inline int quadTriangleCount(int L) { return 1 << (2 * L + 1); }
inline int triTriangleCount(int L) { return 1 << (2 * L); }

// The smallest j >= 0 with 2^j >= count: a side's subdivision exponent.
int subdivExponent(int count);

void triTriangleVertices(int L, int t, int out[3]);
void quadTriangleVertices(int L, int t, int out[3]);
void triTriangleUVW(int L, int t, Vector out[3]);
void quadTriangleUVW(int L, int t, Vector out[3]);
// A point outside the face (by rounding) lands in the nearest cell of the grid.
void triLocate(int L, const Vector& uvw, int& t, float weights[3]);
void quadLocate(int L, const Vector& uvw, int& t, float weights[3]);

}  // namespace TUtils
