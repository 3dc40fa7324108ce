"""A photograph-like RGB image made by the imaging library alone, quickly
and the same from run to run: smooth tones, hard-edged shapes and a little
noise. Used by the scripts that write image pages and image fixtures."""
import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter


def photo(seed, size):
    """`size` (width, height) pixels; the seed picks the shapes and turns the
    tones."""
    rng = random.Random(seed)
    width, height = size
    ramp = Image.linear_gradient("L")
    bowl = Image.radial_gradient("L")
    channels = [
        ramp.resize(size),
        bowl.resize(size).rotate(20 * seed),
        ramp.rotate(90 + 35 * seed).resize(size),
    ]
    img = Image.merge("RGB", channels)
    draw = ImageDraw.Draw(img)
    for _ in range(12):
        x, y, r = rng.uniform(0, width), rng.uniform(0, height), rng.uniform(80, 500)
        draw.ellipse((x - r, y - r, x + r, y + r), fill=tuple(rng.randrange(256) for _ in range(3)))
    noise = Image.merge("RGB", [Image.effect_noise(size, 5) for _ in range(3)])
    return ImageChops.add(img.filter(ImageFilter.GaussianBlur(2)), noise, 1, -128)
