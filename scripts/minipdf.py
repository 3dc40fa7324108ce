"""Serialises a list of PDF object bodies into a file with a correct
cross-reference table; object n is objects[n - 1] and object 1 is the
catalog. A body is text (ASCII) or bytes (binary stream data). Shared by the
scripts that write fixtures, examples and benchmark pages, with a few pieces
that several of them use: an ellipse path, a stream object, a document of one
page and the main routine that writes a folder of named pages."""
import os
import sys

KAPPA = 0.5522847498


def write_pdf(objects, version="1.7"):
    out = bytearray(f"%PDF-{version}\n".encode("ascii"))
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        if isinstance(body, str):
            body = body.encode("ascii")
        out += f"{number} 0 obj\n".encode("ascii") + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n".encode("ascii")
    out += b"0000000000 65535 f \n"
    for offset in offsets:
        out += f"{offset:010d} 00000 n \n".encode("ascii")
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode("ascii")
    return bytes(out)


def ellipse(cx, cy, rx, ry):
    """An ellipse as four cubic curves, closed."""
    kx, ky = KAPPA * rx, KAPPA * ry
    return (f"{cx + rx} {cy} m "
            f"{cx + rx} {cy + ky} {cx + kx} {cy + ry} {cx} {cy + ry} c "
            f"{cx - kx} {cy + ry} {cx - rx} {cy + ky} {cx - rx} {cy} c "
            f"{cx - rx} {cy - ky} {cx - kx} {cy - ry} {cx} {cy - ry} c "
            f"{cx + kx} {cy - ry} {cx + rx} {cy - ky} {cx + rx} {cy} c h")


def stream(body, extra=""):
    """A stream object of `body` (text or bytes) with `extra` in its dictionary."""
    data = body if isinstance(body, bytes) else body.encode("ascii")
    return f"<< {extra} /Length {len(data)} >>\nstream\n".encode("ascii") + data + b"\nendstream"


def one_page(width, height, content, resources="<< >>", extra_objects=(), annots=""):
    """Catalog, pages, page, content, then extra objects from number 5 on."""
    objs = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {width} {height}] /Resources {resources} "
        f"/Contents 4 0 R {annots} >>",
        stream(content),
    ]
    objs.extend(extra_objects)
    return write_pdf(objs)


def write_pages_main(doc, pages):
    """The main routine of a script whose one argument is the folder to write
    the (name, PDF bytes) pairs of `pages()` into, as NAME.pdf."""
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        print(doc.rstrip(), file=sys.stderr)
        sys.exit(2)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in pages():
        with open(os.path.join(folder, name + ".pdf"), "wb") as f:
            f.write(data)
