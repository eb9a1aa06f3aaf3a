#!/bin/sh
# Writes im-layer-settings.psd with ImageMagick 6 (Debian's imagemagick): an RGB document of
# 64 x 48, a gradient and six discs in blend modes (each image's compose setting becomes its
# layer's blend key), and one layer at half alpha; ImageMagick stores the layers alpha last
# (channels 0 1 2 -1). The first image written is the composite: the layers flattened by
# ImageMagick with each one's own compose method.
#
#   sh tests/corpus/make/im_layer_settings.sh tests/corpus/im-layer-settings.psd
set -e
convert -size 64x48 gradient:'#2040c0-#f0c030' -alpha set -set compose Over \
  \( -size 20x20 xc:none -fill '#ff3030' -draw 'circle 10,10 10,1' -repage +2+2 -set compose Multiply \) \
  \( -size 20x20 xc:none -fill '#30ff30' -draw 'circle 10,10 10,1' -repage +14+2 -set compose Screen \) \
  \( -size 20x20 xc:none -fill '#c0c0ff' -draw 'circle 10,10 10,1' -repage +26+2 -set compose Difference \) \
  \( -size 20x20 xc:none -fill '#5a5a5a' -draw 'circle 10,10 10,1' -repage +38+2 -set compose Darken \) \
  \( -size 20x20 xc:none -fill '#b4b4b4' -draw 'circle 10,10 10,1' -repage +2+24 -set compose Lighten \) \
  \( -size 20x20 xc:none -fill '#dc641e' -draw 'circle 10,10 10,1' -repage +14+24 -set compose Overlay \) \
  \( -size 30x10 xc:'#000000' -alpha set -channel A -evaluate set 50% +channel -repage +30+36 -set compose Over \) \
  \( -clone 0--1 -background none -flatten \) -insert 0 \
  -depth 8 -compress RLE "$1"
