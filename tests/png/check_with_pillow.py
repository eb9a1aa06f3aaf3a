#!/usr/bin/env python3
"""Every corpus document through the renderer, read back by Pillow: each PNG holds the same RGB
pixels as the corpus's expected picture, and is of the smallest kind that holds them (8-bit
grayscale when every pixel is gray, a palette for at most 256 colours, else RGB).

    check_with_pillow.py RENDER CORPUS WORK_DIR
"""
import csv
import os
import subprocess
import sys

from PIL import Image


def smallest_kind(picture):
    rgb = picture.convert("RGB")
    colours = rgb.getcolors(256)
    if colours is not None and all(r == g == b for _, (r, g, b) in colours):
        return "L"
    if colours is None:
        # More than 256 colours: gray only if every pixel is.
        r, g, b = rgb.split()
        if r.tobytes() == g.tobytes() == b.tobytes():
            return "L"
        return "RGB"
    return "P"


def main():
    render, corpus, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    failures = checked = 0
    with open(os.path.join(corpus, "EXPECTED.tsv"), newline="") as table:
        for row in csv.DictReader(table, delimiter="\t"):
            expected = os.path.join(corpus, "expected", os.path.splitext(row["name"])[0] + ".png")
            if not os.path.exists(expected):
                continue
            out = os.path.join(work, os.path.splitext(row["name"])[0] + ".png")
            # The expected pictures are those of Plain Layers.
            subprocess.run([render, "--size", row["size"], "--background", row["background"],
                            "--plain-layers", os.path.join(corpus, row["name"]), out],
                           capture_output=True)
            want = Image.open(expected)
            got = Image.open(out)
            got.load()
            checked += 1
            problems = []
            if got.size != want.size:
                problems.append("size %s, expected %s" % (got.size, want.size))
            elif got.convert("RGB").tobytes() != want.convert("RGB").tobytes():
                problems.append("pixels differ")
            kind = smallest_kind(want)
            if got.mode != kind:
                problems.append("written as %s where %s holds the pixels" % (got.mode, kind))
            if problems:
                failures += 1
                print("FAIL %s: %s" % (row["name"], "; ".join(problems)))
            else:
                print("same: %s (%s)" % (row["name"], got.mode))
    print("%d passed, %d failed" % (checked - failures, failures))
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
