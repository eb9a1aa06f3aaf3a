#!/usr/bin/python3
"""Writes pst-layer-settings.psd: an RGB document of 64 x 48 whose layers use blend modes, hidden
layers and groups, layer masks (smaller, offset, default colour 255, disabled), a clipping group over
a masked base, fill opacity and channels stored out of the usual order. The layer records are made
here; psd-tools (Debian's python3-psd-tools) composites them, stores its composite as the image
data and writes the file.

    /usr/bin/python3 tests/corpus/make/pst_layer_settings.py tests/corpus/pst-layer-settings.psd
"""
import io
import math
import struct
import sys

from psd_tools import PSDImage
from psd_tools.constants import Compression

W, H = 64, 48


def u16(v):
    return struct.pack('>H', v & 0xFFFF)


def u32(v):
    return struct.pack('>I', v & 0xFFFFFFFF)


def plane(w, h, f):
    return bytes(max(0, min(255, int(f(x, y)))) for y in range(h) for x in range(w))


def block(key, data):
    if len(data) % 2:
        data += b'\0'
    return b'8BIM' + key + u32(len(data)) + data


def section(kind, key=b'pass'):
    return block(b'lsct', u32(kind) + b'8BIM' + key)


class Layer:
    def __init__(self, name, rect, channels, mode=b'norm', opacity=255, clipping=0, hidden=False,
                 mask=None, blocks=()):
        self.name, self.rect, self.channels = name, rect, channels  # channels: [(id, bytes)]
        self.mode, self.opacity, self.clipping, self.hidden = mode, opacity, clipping, hidden
        self.mask, self.blocks = mask, list(blocks)  # mask: (top, left, bottom, right, colour, flags)

    def record(self):
        t, l, b, r = self.rect
        out = u32(t) + u32(l) + u32(b) + u32(r) + u16(len(self.channels))
        for cid, data in self.channels:
            out += u16(cid) + u32(2 + len(data))
        out += b'8BIM' + self.mode + bytes([self.opacity, self.clipping,
                                             (0x02 if self.hidden else 0) | 0x08, 0])
        extra = b''
        if self.mask:
            mt, ml, mb, mr, colour, flags = self.mask
            extra += u32(20) + u32(mt) + u32(ml) + u32(mb) + u32(mr) + bytes([colour, flags]) + b'\0\0'
        else:
            extra += u32(0)
        extra += u32(0)  # no blending ranges
        name = self.name.encode('ascii')
        pascal = bytes([len(name)]) + name
        pascal += b'\0' * ((4 - len(pascal) % 4) % 4)
        extra += pascal
        for blk in self.blocks:
            extra += blk
        return out + u32(len(extra)) + extra

    def data(self):
        return b''.join(u16(0) + d for _, d in self.channels)


def rgb_layer(name, rect, red, green, blue, alpha=None, order=(-1, 0, 1, 2), mask_plane=None,
              **kw):
    t, l, b, r = rect
    w, h = r - l, b - t
    planes = {0: plane(w, h, red), 1: plane(w, h, green), 2: plane(w, h, blue)}
    if alpha is not None:
        planes[-1] = plane(w, h, alpha)
    if mask_plane is not None:
        mt, ml, mb, mr = kw['mask'][:4]
        planes[-2] = plane(mr - ml, mb - mt, mask_plane)
    return Layer(name, rect, [(cid, planes[cid]) for cid in order if cid in planes], **kw)


def divider(name='</Layer group>'):
    return Layer(name, (0, 0, 0, 0), [(cid, b'') for cid in (-1, 0, 1, 2)],
                 blocks=[section(3)])


def group(name, hidden=False):
    return Layer(name, (0, 0, 0, 0), [(cid, b'') for cid in (-1, 0, 1, 2)], mode=b'pass',
                 hidden=hidden, blocks=[section(1)])


def disc(cx, cy, radius):
    return lambda x, y: 255 if (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 else 0


def layers():
    out = [rgb_layer('backdrop', (0, 0, H, W), lambda x, y: 40 + 3 * x, lambda x, y: 60 + 3 * y,
                     lambda x, y: 200 - 2 * x, alpha=lambda x, y: 255)]
    # One layer for each of a row of modes, a strip each, over the backdrop.
    modes = [b'mul ', b'scrn', b'over', b'diff', b'dark', b'lite', b'idiv', b'div ', b'sLit',
             b'hLit', b'smud', b'lum ']
    for k, mode in enumerate(modes):
        top = 2 + 3 * k
        out.append(rgb_layer(mode.decode().strip(), (top, 2, top + 3, 30),
                             lambda x, y: 9 * x, lambda x, y: 255 - 9 * x, lambda x, y: 128,
                             alpha=lambda x, y: 255, mode=mode))
    # Stored in the order ImageMagick uses, alpha last, and with the alpha between the colours.
    out.append(rgb_layer('alpha last', (2, 32, 12, 46), lambda x, y: 250, lambda x, y: 20,
                         lambda x, y: 20, alpha=lambda x, y: 25 * x, order=(0, 1, 2, -1)))
    out.append(rgb_layer('alpha second', (2, 48, 12, 62), lambda x, y: 20, lambda x, y: 20,
                         lambda x, y: 250, alpha=lambda x, y: 25 * y, order=(0, -1, 1, 2)))
    # Masks: smaller than the layer and offset, default 0; larger, default 255; disabled.
    out.append(rgb_layer('mask small', (14, 32, 24, 46), lambda x, y: 255, lambda x, y: 255,
                         lambda x, y: 0, alpha=lambda x, y: 255, mask=(16, 36, 22, 50, 0, 0),
                         mask_plane=lambda x, y: 40 * x, order=(-1, 0, 1, 2, -2)))
    out.append(rgb_layer('mask large', (14, 48, 24, 62), lambda x, y: 0, lambda x, y: 255,
                         lambda x, y: 255, alpha=lambda x, y: 255, mask=(12, 50, 26, 60, 255, 0),
                         mask_plane=lambda x, y: 0 if (x + y) % 4 < 2 else 200,
                         order=(-1, 0, 1, 2, -2)))
    out.append(rgb_layer('mask disabled', (26, 32, 32, 46), lambda x, y: 255, lambda x, y: 0,
                         lambda x, y: 255, alpha=lambda x, y: 255, mask=(26, 32, 32, 46, 0, 2),
                         mask_plane=lambda x, y: 0, order=(-1, 0, 1, 2, -2)))
    # A clipping group: a disc with a mask as base, two layers clipped to it.
    out.append(rgb_layer('clip base', (34, 2, 46, 26), lambda x, y: 255, lambda x, y: 255,
                         lambda x, y: 255, alpha=disc(12, 6, 6), mask=(34, 2, 46, 14, 255, 0),
                         mask_plane=lambda x, y: 255 if y < 9 else 90, order=(-1, 0, 1, 2, -2)))
    out.append(rgb_layer('clipped one', (36, 0, 42, 30), lambda x, y: 200, lambda x, y: 0,
                         lambda x, y: 0, alpha=lambda x, y: 255, clipping=1))
    out.append(rgb_layer('clipped two', (38, 0, 48, 30), lambda x, y: 0, lambda x, y: 0,
                         lambda x, y: 255, alpha=lambda x, y: 255, clipping=1, mode=b'mul '))
    # Fill opacity, with and without a layer opacity.
    out.append(rgb_layer('fill half', (34, 32, 40, 62), lambda x, y: 255, lambda x, y: 128,
                         lambda x, y: 0, alpha=lambda x, y: 255, blocks=[block(b'iOpa', b'\x80\0\0\0')]))
    out.append(rgb_layer('fill and opacity', (40, 32, 46, 62), lambda x, y: 0, lambda x, y: 0,
                         lambda x, y: 0, alpha=lambda x, y: 255, opacity=128,
                         blocks=[block(b'iOpa', b'\xc0\0\0\0')]))
    # A hidden layer, a hidden group holding a visible layer and a group inside it, and a visible
    # group with a difference layer in it. The divider comes first in the file.
    out.append(rgb_layer('hidden', (0, 0, H, W), lambda x, y: 0, lambda x, y: 255,
                         lambda x, y: 0, alpha=lambda x, y: 255, hidden=True))
    out.append(divider())
    out.append(divider())
    out.append(rgb_layer('in nested group', (0, 0, H, W), lambda x, y: 255, lambda x, y: 0,
                         lambda x, y: 255, alpha=lambda x, y: 255))
    out.append(group('inner'))
    out.append(rgb_layer('in hidden group', (0, 0, H, W), lambda x, y: 255, lambda x, y: 255,
                         lambda x, y: 255, alpha=lambda x, y: 255))
    out.append(group('hidden group', hidden=True))
    out.append(divider())
    out.append(rgb_layer('difference in group', (26, 48, 32, 62), lambda x, y: 255,
                         lambda x, y: 255, lambda x, y: 255, alpha=lambda x, y: 255,
                         mode=b'diff'))
    out.append(group('visible group'))
    return out


def document(all_layers):
    info = u16(len(all_layers)) + b''.join(l.record() for l in all_layers)
    info += b''.join(l.data() for l in all_layers)
    if len(info) % 2:
        info += b'\0'
    section_data = u32(len(info)) + info + u32(0)
    out = b'8BPS' + u16(1) + b'\0' * 6 + u16(3) + u32(H) + u32(W) + u16(8) + u16(3)
    out += u32(0) + u32(0) + u32(len(section_data)) + section_data
    out += u16(0) + b'\0' * (3 * W * H)
    return out


def main():
    psd = PSDImage.open(io.BytesIO(document(layers())))
    composite = psd.composite(ignore_preview=True, color=1.0).convert('RGB')
    red, green, blue = composite.split()
    record = psd._record
    record.image_data.compression = Compression.RLE
    record.image_data.set_data([red.tobytes(), green.tobytes(), blue.tobytes()], record.header)
    psd.save(sys.argv[1])


if __name__ == '__main__':
    main()
