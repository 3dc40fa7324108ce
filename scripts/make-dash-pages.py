#!/usr/bin/env python3
"""Writes letter pages of dashed and dotted paths with many dashes, each page
one path, for the dash benchmark (scripts/bench-dash.sh) and for comparing
ink with other renderers:

  dashes.pdf    250 horizontal lines 572 pt long, 3 pt apart, as one path:
                0.5 w [0.7 0.7] 0 d (102,142 dashes)
  dots.pdf      180 rules 572 pt long, 4 pt apart, as one path of round-cap
                dots: 0.6 w 1 J [0 1] 0 d (102,960 dots)
  fine.pdf      the lines of dashes.pdf with [0.07 0.07] (1,021,428 dashes,
                1.2 pixels each at 1,200 dpi)
  offpage.pdf   250 lines from x = -1,000,000 to 1,000,000 pt with
                [0.7 0.7] (357 million dashes, 572 pt of each line on the
                page, whose left edge the dashes cross with phase 0.42)
  curves.pdf    120 arcs of cubic curves, 0.8 w 1 J [2.3 1.1 0.4 1.1] 0.9 d,
                crossing each other

Usage: make-dash-pages.py OUTPUT_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import one_page, write_pages_main  # noqa: E402

W, H = 612, 792


def lines(count, step, x1, x2, y0=20):
    return " ".join(f"{x1} {y0 + step * i} m {x2} {y0 + step * i} l" for i in range(count))


def dashes():
    return one_page(W, H, "0.5 w [0.7 0.7] 0 d " + lines(250, 3, 20, 592) + " S")


def dots():
    return one_page(W, H, "0.6 w 1 J [0 1] 0 d " + lines(180, 4, 20, 592, 26) + " S")


def fine():
    return one_page(W, H, "0.5 w [0.07 0.07] 0 d " + lines(250, 3, 20, 592) + " S")


def offpage():
    return one_page(W, H, "0.5 w [0.7 0.7] 0 d " + lines(250, 3, -1000000, 1000000) + " S")


def curves():
    parts = []
    for i in range(120):
        y = 40 + 6 * i
        parts.append(f"20 {y} m 200 {y + 300} 420 {y - 300} 592 {y + 40} c")
    return one_page(W, H, "0.8 w 1 J [2.3 1.1 0.4 1.1] 0.9 d " + " ".join(parts) + " S")


def pages():
    return [("dashes", dashes()), ("dots", dots()), ("fine", fine()), ("offpage", offpage()),
            ("curves", curves())]


if __name__ == "__main__":
    write_pages_main(__doc__, pages)
