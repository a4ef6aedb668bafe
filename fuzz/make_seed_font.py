#!/usr/bin/python3
"""Writes a small, complete TrueType font of our own (box-shaped capitals, digits
and a space) used as a fuzzing seed: every table the PDF writer reads is
present, so mutations start past the table directory. Needs python3-fonttools;
the output is committed, so the tests do not.

    /usr/bin/python3 fuzz/make_seed_font.py fuzz/corpus/title_font/seed_font.ttf
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def box(width, inset):
    pen = TTGlyphPen(None)
    pen.moveTo((inset, 0))
    pen.lineTo((inset, 700))
    pen.lineTo((width - inset, 700))
    pen.lineTo((width - inset, 0))
    pen.closePath()
    return pen.glyph()


def main(path):
    chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    order = [".notdef", "space"] + [f"g{ord(c):04X}" for c in chars]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    cmap = {0x20: "space"}
    cmap.update({ord(c): f"g{ord(c):04X}" for c in chars})
    fb.setupCharacterMap(cmap)
    glyphs = {name: box(600, 60) for name in order}
    glyphs["space"] = TTGlyphPen(None).glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (600, 0 if name == "space" else 60) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Korvane Seed", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(path)


if __name__ == "__main__":
    main(sys.argv[1])
