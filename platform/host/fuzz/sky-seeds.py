#!/usr/bin/env python3
"""Seeds of saved host suns and skies of older files for the host-chunk fuzzer.

sky-seeds.py sun.thost sky.thost out-dir: from a sun and a sky saved by
hostprobe, writes out-dir/sun-old.thost, the sun without its load flag
(chunk 0x300, as older files have it), and out-dir/sky-v0.thost and
out-dir/sky-v1.thost, the sky with load version 0 and 1 in its version
chunk 0x4001. The chunk layout is light-list-seeds.py's.
"""
import importlib.util
import os
import struct
import sys

_here = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("light_list_seeds", os.path.join(_here, "light-list-seeds.py"))
seeds = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(seeds)

LOAD_FLAG, VERSION = 0x0300, 0x4001


def rewrite_data(data, change):
    """The file with the first object's own chunks passed through change."""
    out = bytearray(data[: seeds.FILE_HEADER])
    first = True
    for cid, body in seeds.chunks(data[seeds.FILE_HEADER :]):
        if cid == seeds.OBJECT and first:
            first = False
            body = b"".join(seeds.chunk(c, change(b) if c == seeds.DATA else b) for c, b in seeds.chunks(body))
        out += seeds.chunk(cid, body)
    return bytes(out)


def without(cid_out):
    return lambda body: b"".join(seeds.chunk(c, b) for c, b in seeds.chunks(body) if c != cid_out)


def with_version(v):
    return lambda body: b"".join(
        seeds.chunk(c, struct.pack("<I", v) if c == VERSION else b) for c, b in seeds.chunks(body))


def main():
    sun, sky, folder = sys.argv[1], sys.argv[2], sys.argv[3]
    sun_data, sky_data = open(sun, "rb").read(), open(sky, "rb").read()
    open(folder + "/sun-old.thost", "wb").write(rewrite_data(sun_data, without(LOAD_FLAG)))
    for v in (0, 1):
        open(folder + "/sky-v%d.thost" % v, "wb").write(rewrite_data(sky_data, with_version(v)))


if __name__ == "__main__":
    main()
