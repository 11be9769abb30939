// The 2D Fourier transform of the water grids: radix-2 transforms of every
// row, then of every column, of a grid of complex values (real, imaginary
// pairs of floats, row by row), spread over the workers of the core's
// thread manager as parallel-for jobs. The exponent has the sign of the
// direction; direction +1 divides each line by its length.
//
// Threads: each worker transforms whole lines in a scratch line of its own
// (one per worker the job runs with), so the result is the same bit for bit
// on any number of workers. One call at a time per grid.
#pragma once

namespace TUtils {

class ThreadManager;

// Whether n is a power of two of at least 4 (the sizes fft2D accepts), with
// its base-2 logarithm in log2 when it is.
bool isPowerOfTwo(int n, int& log2);

// Transforms the n x m grid (m rows of n cells) in place; 0, the grid
// untouched, when n or m is no power of two of at least 4. `threads` may be
// null (the caller's thread does every line).
int fft2D(float* grid, int n, int m, int direction, ThreadManager* threads);

// One line of `length` = 2^log2 values in place (separate real and
// imaginary arrays): the classic radix-2 transform with the twiddle
// recurrence in single precision.
void fftLine(float* re, float* im, int log2, int direction);

}  // namespace TUtils
