#!/usr/bin/env python3
"""Writes tests/data/SDF/password-cases.txt: encryption-dictionary entries of
the standard security handler (revisions 2 to 6) with their passwords and file
keys, made independently of the SDK.

Two sources, cross-checked against each other:
  * documents encrypted by the `qpdf` tool: the entries are read from the
    written file and the file key is the one `qpdf --show-encryption-key`
    reports;
  * entries built here from the published algorithms, with MD5 and SHA-2 from
    Python's hashlib, a small RC4 of our own and AES from the `openssl`
    command line.
Every case is checked by this script's own verifier before it is written.

Usage: scripts/make-password-fixtures.py [output-file]
"""

import hashlib
import os
import random
import re
import subprocess
import sys
import tempfile

PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")


# ---- primitives ---------------------------------------------------------------

def md5(b):
    return hashlib.md5(b).digest()


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    i = j = 0
    out = bytearray()
    for byte in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def openssl_aes(mode, key, data, iv=None, decrypt=False):
    args = ["openssl", "enc", "-%s" % mode, "-nopad", "-K", key.hex()]
    if iv is not None:
        args += ["-iv", iv.hex()]
    if decrypt:
        args.append("-d")
    return subprocess.run(args, input=data, stdout=subprocess.PIPE, check=True).stdout


# ---- revisions 2 to 4 (ISO 32000-1 algorithms 2 to 5) -------------------------------

def pad(pw):
    return (pw + PAD)[:32]


def file_key_r234(pw, o, p, r, n, id0, metadata):
    data = pad(pw) + o[:32] + (p & 0xFFFFFFFF).to_bytes(4, "little") + id0
    if r >= 4 and not metadata:
        data += b"\xff" * 4
    h = md5(data)
    if r >= 3:
        for _ in range(50):
            h = md5(h[:n])
    return h[:n]


def owner_rc4_key(owner_pw, r, n):
    h = md5(pad(owner_pw))
    if r >= 3:
        for _ in range(50):
            h = md5(h)
    return h[:n]


def compute_o(owner_pw, user_pw, r, n):
    key = owner_rc4_key(owner_pw or user_pw, r, n)
    out = rc4(key, pad(user_pw))
    if r >= 3:
        for i in range(1, 20):
            out = rc4(bytes(b ^ i for b in key), out)
    return out


def compute_u(key, r, id0):
    if r == 2:
        return rc4(key, PAD)
    out = rc4(key, md5(PAD + id0))
    for i in range(1, 20):
        out = rc4(bytes(b ^ i for b in key), out)
    return out + bytes(16)  # arbitrary padding to 32 bytes


def user_pw_from_o(owner_pw, o, r, n):
    key = owner_rc4_key(owner_pw, r, n)
    out = o[:32]
    if r == 2:
        return rc4(key, out)
    for i in range(19, -1, -1):
        out = rc4(bytes(b ^ i for b in key), out)
    return out


# ---- revisions 5 and 6 (ISO 32000-2 algorithms 2.A, 2.B, 8, 9, 10) ---------------

def hash_r6(pw, salt, u):
    k = hashlib.sha256(pw + salt + u).digest()
    rnd = 0
    while True:
        k1 = (pw + k + u) * 64
        e = openssl_aes("aes-128-cbc", k[:16], k1, iv=k[16:32])
        mod = int.from_bytes(e[:16], "big") % 3
        k = {0: hashlib.sha256, 1: hashlib.sha384, 2: hashlib.sha512}[mod](e).digest()
        rnd += 1
        if rnd >= 64 and e[-1] <= rnd - 32:
            break
    return k[:32]


def hash_aes256(pw, salt, u, r):
    if r == 5:
        return hashlib.sha256(pw + salt + u).digest()
    return hash_r6(pw, salt, u)


def make_aes256(user_pw, owner_pw, p, r, rng, metadata=True):
    user_pw, owner_pw = user_pw[:127], owner_pw[:127]
    key = bytes(rng.getrandbits(8) for _ in range(32))
    vs, ks = bytes(rng.getrandbits(8) for _ in range(8)), bytes(rng.getrandbits(8) for _ in range(8))
    u = hash_aes256(user_pw, vs, b"", r) + vs + ks
    ue = openssl_aes("aes-256-cbc", hash_aes256(user_pw, ks, b"", r), key, iv=bytes(16))
    ovs, oks = bytes(rng.getrandbits(8) for _ in range(8)), bytes(rng.getrandbits(8) for _ in range(8))
    o = hash_aes256(owner_pw, ovs, u, r) + ovs + oks
    oe = openssl_aes("aes-256-cbc", hash_aes256(owner_pw, oks, u, r), key, iv=bytes(16))
    perms_plain = ((p & 0xFFFFFFFF) | 0xFFFFFFFF00000000).to_bytes(8, "little") + \
        (b"T" if metadata else b"F") + b"adb" + bytes(rng.getrandbits(8) for _ in range(4))
    perms = openssl_aes("aes-256-ecb", key, perms_plain)
    return {"O": o, "U": u, "OE": oe, "UE": ue, "Perms": perms, "key": key}


def check_aes256(pw, c, user_allowed):
    pw = pw[:127]
    r, o, u = c["R"], c["O"], c["U"]
    if hash_aes256(pw, o[32:40], u[:48], r) == o[:32]:
        k = hash_aes256(pw, o[40:48], u[:48], r)
        return openssl_aes("aes-256-cbc", k, c["OE"], iv=bytes(16), decrypt=True)
    if user_allowed and hash_aes256(pw, u[32:40], b"", r) == u[:32]:
        k = hash_aes256(pw, u[40:48], b"", r)
        return openssl_aes("aes-256-cbc", k, c["UE"], iv=bytes(16), decrypt=True)
    return None


# ---- the independent verifier -------------------------------------------------------

def check_user(pw, c):
    r = c["R"]
    if r >= 5:
        return check_aes256(pw, c, True)
    key = file_key_r234(pw, c["O"], c["P"], r, c["n"], c["ID"], c["metadata"])
    u = compute_u(key, r, c["ID"])
    size = 32 if r == 2 else 16
    return key if u[:size] == c["U"][:size] else None


def check_owner(pw, c):
    if c["R"] >= 5:
        return check_aes256(pw, c, False)
    return check_user(user_pw_from_o(pw, c["O"], c["R"], c["n"]), c)


def verify(c):
    assert check_user(c["user"], c) == c["key"], c["name"]
    assert check_owner(c["owner"], c) == c["key"], c["name"]
    assert check_user(b"wrong password", c) is None, c["name"]
    assert check_owner(b"wrong password", c) is None, c["name"]


# ---- documents made by qpdf -----------------------------------------------------------

def pdf_hex_entries(data):
    """The hex strings of the /Encrypt dictionary and the first /ID string."""
    enc_ref = re.search(rb"/Encrypt (\d+) 0 R", data)
    obj = re.search(rb"\n" + enc_ref.group(1) + rb" 0 obj\s*<<(.*?)>>\s*endobj", data, re.S).group(1)
    entries = {}
    for name in (b"O", b"U", b"OE", b"UE", b"Perms"):
        m = re.search(rb"/" + name + rb"\s*<([0-9a-fA-F]*)>", obj)
        if m:
            entries[name.decode()] = bytes.fromhex(m.group(1).decode())
    for name in (b"P", b"R", b"V", b"Length"):
        for m in re.finditer(rb"/" + name + rb"\s+(-?\d+)", obj):
            before = obj[:m.start()]
            if before.count(b"<<") == before.count(b">>"):  # not inside /CF
                entries[name.decode()] = int(m.group(1))
    entries["metadata"] = re.search(rb"/EncryptMetadata\s+false", obj) is None
    entries["ID"] = bytes.fromhex(re.search(rb"/ID\s*\[\s*<([0-9a-fA-F]*)>", data).group(1).decode())
    return entries


def qpdf_case(name, user, owner, bits, extra, workdir):
    blank = os.path.join(workdir, "blank.pdf")
    out = os.path.join(workdir, name + ".pdf")
    if not os.path.exists(blank):
        subprocess.run(["qpdf", "--empty", blank], check=True)
    subprocess.run(["qpdf", "--allow-weak-crypto", "--object-streams=disable", "--encrypt", user, owner,
                    str(bits)] + extra + ["--", blank, out], check=True)
    e = pdf_hex_entries(open(out, "rb").read())
    shown = subprocess.run(["qpdf", "--show-encryption", "--show-encryption-key", "--password=" + user, out],
                           stdout=subprocess.PIPE, check=True).stdout.decode()
    key = bytes.fromhex(re.search(r"Encryption key = ([0-9a-f]+)", shown).group(1))
    c = dict(name=name, source="qpdf", R=e["R"], V=e["V"], n=e.get("Length", 40) // 8, P=e["P"],
             metadata=e["metadata"], ID=e["ID"], O=e["O"], U=e["U"], user=user.encode(), owner=owner.encode(),
             key=key)
    for k in ("OE", "UE", "Perms"):
        if k in e:
            c[k] = e[k]
    return c


# ---- entries built here --------------------------------------------------------------

def built_r234(name, user, owner, r, n, p, id0, metadata=True):
    o = compute_o(owner, user, r, n)
    key = file_key_r234(user, o, p, r, n, id0, metadata)
    u = compute_u(key, r, id0)
    return dict(name=name, source="script", R=r, V={2: 1, 3: 2, 4: 4}[r], n=n, P=p, metadata=metadata, ID=id0,
                O=o, U=u, user=user, owner=owner, key=key)


def built_aes256(name, user, owner, r, p, rng, id0):
    e = make_aes256(user, owner, p, r, rng)
    return dict(name=name, source="script", R=r, V=5, n=32, P=p, metadata=True, ID=id0, O=e["O"], U=e["U"],
                OE=e["OE"], UE=e["UE"], Perms=e["Perms"], user=user, owner=owner, key=e["key"])


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "SDF", "password-cases.txt")
    rng = random.Random(20261213)
    cyrillic = "пароль".encode()
    long_pw = ("ж" * 100).encode()  # 200 bytes of UTF-8; the 127-byte cut splits a letter
    cases = []
    with tempfile.TemporaryDirectory() as work:
        cases += [
            qpdf_case("qpdf-r2-rc4-40", "user", "owner", 40, [], work),
            qpdf_case("qpdf-r2-empty-user", "", "owner", 40, [], work),
            qpdf_case("qpdf-r3-rc4-128", "user", "owner", 128, ["--use-aes=n", "--print=none"], work),
            qpdf_case("qpdf-r3-empty-user", "", "secret", 128, ["--use-aes=n"], work),
            qpdf_case("qpdf-r4-rc4-128", "user", "owner", 128, ["--use-aes=n", "--force-V4"], work),
            qpdf_case("qpdf-r4-aes-128", "user", "owner", 128, ["--use-aes=y"], work),
            qpdf_case("qpdf-r4-aes-cleartext-metadata", "user", "owner", 128, ["--use-aes=y",
                      "--cleartext-metadata"], work),
            qpdf_case("qpdf-r5-aes-256", "user", "owner", 256, ["--force-R5"], work),
            qpdf_case("qpdf-r6-aes-256", "user", "owner", 256, [], work),
            qpdf_case("qpdf-r6-unicode", "пароль", "владелец", 256, [], work),
        ]
    id16 = bytes(rng.getrandbits(8) for _ in range(16))
    cases += [
        built_r234("script-r2-latin1-password", b"caf\xe9", b"own", 2, 5, -3904, id16),
        built_r234("script-r3-40-bit", b"u", b"o", 3, 5, -1, id16),
        built_r234("script-r3-56-bit-empty-id", b"user", b"owner", 3, 7, 0x7FFFFFFC - 0x80000000, b""),
        built_r234("script-r3-long-id", b"user", b"owner", 3, 16, -44,
                   bytes(rng.getrandbits(8) for _ in range(70))),
        built_r234("script-r4-40-char-passwords", b"a" * 40, b"b" * 40, 4, 16, -4, id16, metadata=False),
        built_r234("script-r3-same-passwords", b"same", b"same", 3, 16, -4, id16),
        built_aes256("script-r5-long-password", long_pw, b"owner", 5, -4, rng, id16),
        built_aes256("script-r6-long-password", long_pw, cyrillic, 6, -3904, rng, id16),
        built_aes256("script-r6-empty-user", b"", b"owner", 6, -4, rng, b""),
    ]
    for c in cases:
        verify(c)
    with open(out_path, "w") as f:
        f.write("# Written by scripts/make-password-fixtures.py; do not edit.\n")
        f.write("# Byte values are hex; passwords are their exact bytes.\n")
        for c in cases:
            f.write("\ncase %s\n" % c["name"])
            f.write("source %s\n" % c["source"])
            for k in ("R", "V", "n", "P"):
                f.write("%s %d\n" % (k, c[k]))
            f.write("metadata %d\n" % (1 if c["metadata"] else 0))
            for k in ("ID", "O", "U", "OE", "UE", "Perms", "user", "owner", "key"):
                if k in c:
                    f.write("%s %s\n" % (k, c[k].hex()))
            f.write("end\n")
    print("wrote %d cases to %s" % (len(cases), out_path))


if __name__ == "__main__":
    main()
