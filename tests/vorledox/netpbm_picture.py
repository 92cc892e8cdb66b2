#!/usr/bin/env python3
# Writes to standard output the 320x200 source image of netpbm_picture.pcx as
# a binary PPM: 256 colours (every component a multiple of 4), bands of runs
# of 1 to 79 pixels in the upper half, a colour change at nearly every pixel
# in the lower half. The picture was made once with
#   python3 tests/vorledox/netpbm_picture.py | ppmtopcx -8bit > tests/vorledox/netpbm_picture.pcx
# (netpbm); picture_test.cpp holds the same two functions.
import sys

W, H = 320, 200


def colour(k):
    return ((k % 64) * 4, (k // 64) * 64 + (k * 5 % 16) * 4, 252 - (k % 64) * 4)


def index(x, y):
    if y < 100:
        return (x // (1 + y % 7 * 13) * 37 + y * 11) % 256
    return (x * 7 + y * 13 + x * y % 5) % 256


out = bytearray(b'P6\n%d %d\n255\n' % (W, H))
for y in range(H):
    for x in range(W):
        out += bytes(colour(index(x, y)))
sys.stdout.buffer.write(out)
