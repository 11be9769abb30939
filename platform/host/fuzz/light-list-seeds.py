#!/usr/bin/env python3
"""Seeds of saved host lights with node lists for the host-chunk fuzzer.

light-list-seeds.py saved.thost out-dir: from a light saved by hostprobe
(its own chunks 0x200, the exclusion list, and 0x300), writes
out-dir/light-exclusion.thost, whose exclusion list is an include list of
two node handles, and out-dir/light-names.thost, whose list is an older
file's name table (chunk 0x100 of two names) instead. Chunks: a 16-bit id
and a 32-bit length of what follows, little-endian, after the 12-byte
file header; the object chunk 0x0200 holds the class 0x0201, the data
0x0202 (the object's own chunks) and the references 0x0203.
"""
import struct
import sys

FILE_HEADER = 12
OBJECT, DATA = 0x0200, 0x0202
EXCL_LIST = 0x0200
NT_INCLUDE, NT_AFFECT_ILLUM, NT_AFFECT_SHADOWCAST = 0x1, 0x2, 0x4


def chunks(data):
    at = 0
    while at + 6 <= len(data):
        cid, n = struct.unpack_from("<HI", data, at)
        yield cid, data[at + 6 : at + 6 + n]
        at += 6 + n


def chunk(cid, body):
    return struct.pack("<HI", cid, len(body)) + body


def replace_list(body, new_list):
    """The object's own chunks with its exclusion-list chunk replaced."""
    return b"".join(new_list if cid == EXCL_LIST else chunk(cid, c) for cid, c in chunks(body))


def rewrite(data, new_list):
    out = bytearray(data[:FILE_HEADER])
    first = True
    for cid, body in chunks(data[FILE_HEADER:]):
        if cid == OBJECT and first:
            first = False
            parts = [chunk(c, replace_list(b, new_list) if c == DATA else b) for c, b in chunks(body)]
            body = b"".join(parts)
        out += chunk(cid, body)
    return bytes(out)


def main():
    saved, folder = sys.argv[1], sys.argv[2]
    data = open(saved, "rb").read()
    flags = NT_INCLUDE | NT_AFFECT_ILLUM | NT_AFFECT_SHADOWCAST
    handles = chunk(EXCL_LIST, struct.pack("<III", flags, 2, 1) + struct.pack("<I", 2))
    names = chunk(0x0100, struct.pack("<I", 2) + b"box\0ball\0")
    open(folder + "/light-exclusion.thost", "wb").write(rewrite(data, handles))
    open(folder + "/light-names.thost", "wb").write(rewrite(data, names))


if __name__ == "__main__":
    main()
