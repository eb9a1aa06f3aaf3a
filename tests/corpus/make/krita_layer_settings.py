#!/usr/bin/python3
"""Writes the OpenRaster stack that Krita turns into krita-layer-settings.psd: an RGB document of
64 x 48 with layers in the SVG blend modes Krita reads from OpenRaster, a hidden layer, a layer at
half opacity, and a hidden group beside a visible one. Krita stores its own composite.

    /usr/bin/python3 tests/corpus/make/krita_layer_settings.py /tmp/layer-settings.ora
    xvfb-run -a krita /tmp/layer-settings.ora --export \\
        --export-filename tests/corpus/krita-layer-settings.psd
"""
import io
import sys
import zipfile

from PIL import Image, ImageDraw

W, H = 64, 48


def backdrop():
    img = Image.new('RGBA', (W, H))
    img.putdata([(30 + 3 * x, 200 - 3 * y, 90 + 2 * x, 255) for y in range(H) for x in range(W)])
    return img


def disc(colour, size=20):
    img = Image.new('RGBA', (size, size), (0, 0, 0, 0))
    ImageDraw.Draw(img).ellipse((0, 0, size - 1, size - 1), fill=colour)
    return img


def filled(colour, w, h):
    return Image.new('RGBA', (w, h), colour)


def main():
    layers = []  # (xml, name, image), top first as OpenRaster lists them
    modes = ['svg:multiply', 'svg:screen', 'svg:overlay', 'svg:difference', 'svg:darken',
             'svg:lighten', 'svg:color-dodge', 'svg:color-burn', 'svg:hard-light',
             'svg:soft-light', 'svg:color', 'svg:luminosity']
    colours = [(255, 60, 60, 255), (60, 255, 60, 255), (60, 60, 255, 230), (220, 220, 220, 255),
               (90, 90, 90, 255), (200, 200, 200, 255), (130, 80, 220, 255), (210, 190, 70, 255),
               (240, 120, 40, 255), (40, 200, 200, 255), (250, 0, 100, 255), (128, 128, 128, 255)]
    files = {}

    def layer(name, image, x=0, y=0, op='svg:src-over', opacity=1.0, visible=True):
        path = 'data/%s.png' % name.replace(' ', '-')
        data = io.BytesIO()
        image.save(data, 'PNG')
        files[path] = data.getvalue()
        return ('<layer name="%s" src="%s" x="%d" y="%d" composite-op="%s" opacity="%.3f" '
                'visibility="%s"/>' % (name, path, x, y, op, opacity,
                                       'visible' if visible else 'hidden'))

    inner = [layer('in hidden group', filled((255, 255, 0, 255), W, H))]
    outer = [layer('half in group', filled((0, 0, 0, 255), 30, 10), 30, 36, opacity=0.5)]
    stack = ['<stack name="outer" x="0" y="0" visibility="visible" composite-op="svg:src-over">'
             + ''.join(outer)
             + '<stack name="hidden inner" x="0" y="0" visibility="hidden" '
             'composite-op="svg:src-over">' + ''.join(inner) + '</stack></stack>']
    stack.append(layer('hidden', filled((0, 255, 0, 255), W, H), visible=False))
    for k, (mode, colour) in reversed(list(enumerate(zip(modes, colours)))):
        stack.append(layer(mode.split(':')[1], disc(colour), 2 + 12 * (k % 5), 2 + 14 * (k // 5),
                           op=mode))
    stack.append(layer('backdrop', backdrop()))
    xml = ('<?xml version="1.0" encoding="UTF-8"?>\n<image w="%d" h="%d"><stack>%s</stack></image>'
           % (W, H, ''.join(stack)))
    with zipfile.ZipFile(sys.argv[1], 'w') as ora:
        ora.writestr(zipfile.ZipInfo('mimetype'), 'image/openraster')
        ora.writestr('stack.xml', xml, zipfile.ZIP_DEFLATED)
        for path, data in files.items():
            ora.writestr(path, data, zipfile.ZIP_DEFLATED)


if __name__ == '__main__':
    main()
