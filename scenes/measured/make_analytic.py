#!/usr/bin/env python3
# Writes analytic.binary: a measured BRDF of the MERL binary layout with the
# analytic form (0.1 + 0.9 cos^8 thetaH) (1 - 0.3 thetaD / (pi/2)), warmer
# in red than in blue, on 16 x 4 x 8 cells. merl2tesk turns it into
# analytic.exr, the bitmap of scenes/measured.json:
#   python3 make_analytic.py && merl2tesk analytic.binary analytic.exr
import math
import struct

H, D, P = 16, 4, 8
tint = (1.0, 0.8, 0.6)
scale = (1 / 1500, 1.15 / 1500, 1.66 / 1500)
with open("analytic.binary", "wb") as out:
    out.write(struct.pack("<3i", H, D, P))
    for c in range(3):
        for h in range(H):
            theta_h = ((h + 0.5) / H) ** 2 * math.pi / 2
            for d in range(D):
                theta_d = (d + 0.5) / D * math.pi / 2
                f = (0.1 + 0.9 * math.cos(theta_h) ** 8) * (1 - 0.3 * theta_d / (math.pi / 2)) * tint[c]
                out.write(struct.pack("<d", f / scale[c]) * P)
