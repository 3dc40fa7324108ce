"""Serialises a list of PDF object bodies into a file with a correct
cross-reference table; object n is objects[n - 1] and object 1 is the
catalog. A body is text (ASCII) or bytes (binary stream data). Shared by the
scripts that write fixtures, examples and benchmark pages."""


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
