#!/usr/bin/env python3
"""Generates a deterministic PHP web site for benchmarks.

    make_site.py <folder> [--files 2000] [--mb 200] [--seed 1] [--profile site|app|onefile]

The "site" profile looks like a real site to a packer or a web server: PHP,
HTML, CSS and JS text in nested folders (compressible, about 3-4x),
already-compressed images (random bytes in .jpg/.png, incompressible), a few
large files (a SQL dump, a video, a stored-suffix .zip download), some empty
files and a folder and a file with non-ASCII names. The "app" profile is a
PHP application of many small files: nearly all PHP, CSS and JS text, a few
small images, no large file. The "onefile" profile is a single video file
(random bytes) of the whole size, written in pieces. The same arguments
always give the same bytes, names and modification times.

A folder that already holds a site made with the same arguments is kept as
it is (a stamp file beside it, ".<name>.make_site", records them), so
repeated benchmark runs skip the work. Any other non-empty folder is refused.
"""

import argparse
import os
import random
import sys

MTIME = 1704067200  # 2024-01-01 00:00:00 UTC: fixed, so archives are reproducible

SYLLABLES = ["ka", "lo", "mi", "ne", "por", "tas", "vel", "dun", "ri", "so", "qua", "ber",
             "ix", "ton", "ge", "fa", "lum", "dra", "pe", "shi", "cor", "an", "ex", "ul"]


def make_words(rng, count):
    words = set()
    while len(words) < count:
        words.add("".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 4))))
    return sorted(words)


def make_corpus(rng, size):
    """About `size` bytes of mixed PHP/HTML/CSS/JS lines from templates."""
    words = make_words(rng, 600)
    w = lambda: rng.choice(words)
    sentence = lambda: " ".join(w() for _ in range(rng.randint(3, 12)))
    templates = [
        lambda: f"${w()} = {w()}_{w()}(${w()}, '{sentence()}');",
        lambda: f"if (${w()} !== null && count(${w()}) > {rng.randint(0, 999)}) {{",
        lambda: f"    return $this->{w()}[{rng.randint(0, 99)}] ?? '{w()}';",
        lambda: "}",
        lambda: f"// {sentence().capitalize()}.",
        lambda: f"function {w()}_{w()}(array ${w()}, int ${w()} = {rng.randint(0, 64)}): ?string",
        lambda: f"<div class=\"{w()} {w()}-{w()}\"><?php echo htmlspecialchars(${w()}); ?></div>",
        lambda: f"<p>{sentence().capitalize()}. {sentence()}.</p>",
        lambda: f"<a href=\"/{w()}/{w()}.php?id=<?= ${w()} ?>\">{sentence()}</a>",
        lambda: f".{w()}-{w()} {{ margin: {rng.randint(0, 40)}px; color: #{rng.randrange(1 << 24):06x}; }}",
        lambda: f"document.querySelector('#{w()}').addEventListener('{w()}', () => {w()}({rng.randint(0, 9)}));",
        lambda: f"INSERT INTO `{w()}` VALUES ({rng.randint(1, 99999)}, '{sentence()}', {rng.random():.4f});",
    ]
    lines, total = [], 0
    while total < size:
        line = rng.choice(templates)() + "\n"
        lines.append(line)
        total += len(line)
    return "".join(lines).encode("utf-8")


def text_content(rng, corpus, size, kind):
    if size == 0:
        return b""
    headers = {
        ".php": b"<?php\n",
        ".html": b"<!DOCTYPE html>\n<html>\n",
        ".css": b"/* styles */\n",
        ".js": b"'use strict';\n",
        ".sql": b"-- dump\n",
        ".txt": b"",
    }
    out = bytearray(headers.get(kind, b""))
    while len(out) < size:
        start = rng.randrange(len(corpus) - 4096)
        out += corpus[start:start + min(size - len(out), rng.randint(4096, 65536))]
    return bytes(out[:size])


def make_folders(rng, words, count):
    roots = ["app", "assets/img", "assets/css", "assets/js", "includes", "templates", "vendor/lib",
             "uploads", "caf\u00e9/men\u00fc"]
    folders = list(roots)
    while len(folders) < count:
        parent = rng.choice(folders)
        if parent.count("/") >= 4:
            continue
        folders.append(f"{parent}/{rng.choice(words)}")
    return sorted(set(folders))


def split_sizes(rng, total, count, low, high):
    """`count` sizes between about low and high, summing to `total`."""
    if count <= 0:
        return []
    raw = [rng.uniform(low, high) for _ in range(count)]
    scale = total / sum(raw)
    sizes = [int(r * scale) for r in raw]
    sizes[-1] += total - sum(sizes)
    return sizes


def plan(args):
    rng = random.Random(args.seed)
    total = int(args.mb * 1024 * 1024)
    words = make_words(rng, 300)
    folders = make_folders(rng, words, max(10, args.files // 15))
    corpus = make_corpus(rng, 2 * 1024 * 1024)

    if args.profile == "onefile":
        return rng, corpus, ["media"], [("media/big.mp4", "random", total)]
    large = [("media/intro.mp4", "random", 0.10), ("db/dump.sql", ".sql", 0.08),
             ("downloads/site-backup.zip", "random", 0.05), ("downloads/manual.pdf", "random", 0.02)]
    image_share = 0.40
    text_kinds = [".php", ".php", ".php", ".html", ".css", ".js", ".txt"]
    if args.profile == "app":
        large = []
        image_share = 0.05
        text_kinds = [".php", ".php", ".php", ".php", ".css", ".js", ".js", ".html"]
    n_empty = max(1, args.files // 200)
    n_rest = max(0, args.files - len(large) - n_empty - 1)  # 1: the non-ASCII file
    n_images = n_rest // 4 if args.profile == "site" else n_rest // 20
    n_text = n_rest - n_images
    large_bytes = sum(int(total * share) for _, _, share in large)
    image_bytes = int(total * image_share)
    text_bytes = max(0, total - large_bytes - image_bytes)

    files = []  # (relative path, kind, size)
    for name, kind, share in large:
        files.append((name, kind, int(total * share)))
    for size in split_sizes(rng, image_bytes, n_images, 0.2, 1.8):
        folder = rng.choice([f for f in folders if f.startswith(("assets", "uploads"))] or folders)
        ext = rng.choice([".jpg", ".jpg", ".png"])
        files.append((f"{folder}/{rng.choice(words)}-{len(files)}{ext}", "random", size))
    for size in split_sizes(rng, text_bytes, n_text, 0.1, 1.9):
        kind = rng.choice(text_kinds)
        folder = rng.choice(folders)
        name = "index" if rng.random() < 0.05 else rng.choice(words)
        files.append((f"{folder}/{name}-{len(files)}{kind}", kind, size))
    for i in range(n_empty):
        files.append((f"{rng.choice(folders)}/empty-{i}.php", ".php", 0))
    files.append(("caf\u00e9/men\u00fc/sp\u00e9cial-\u00e0-la-carte.php", ".php", 2000))
    return rng, corpus, folders, files


def stamp_text(args):
    profile = "" if args.profile == "site" else f" profile={args.profile}"
    return f"files={args.files} mb={args.mb} seed={args.seed}{profile} version=1\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--mb", type=float, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--profile", choices=["site", "app", "onefile"], default="site")
    args = parser.parse_args()

    folder = os.path.abspath(args.folder)
    stamp_path = os.path.join(os.path.dirname(folder), f".{os.path.basename(folder)}.make_site")
    if os.path.isdir(args.folder) and os.listdir(args.folder):
        try:
            with open(stamp_path, encoding="utf-8") as f:
                if f.read() == stamp_text(args):
                    print(f"make_site: {args.folder} is up to date")
                    return 0
        except OSError:
            pass
        print(f"make_site: {args.folder} is not empty and holds no site with these arguments",
              file=sys.stderr)
        return 1

    rng, corpus, folders, files = plan(args)
    os.makedirs(args.folder, exist_ok=True)
    for folder in folders:
        os.makedirs(os.path.join(args.folder, folder), exist_ok=True)
    total = 0
    for rel, kind, size in files:
        path = os.path.join(args.folder, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            if kind == "random":
                # In pieces: a file of a gigabyte is never held whole.
                left = size
                while left > 0:
                    piece = min(left, 1 << 20)
                    f.write(rng.randbytes(piece))
                    left -= piece
            else:
                f.write(text_content(rng, corpus, size, kind))
        os.utime(path, (MTIME, MTIME))
        total += size
    with open(stamp_path, "w", encoding="utf-8") as f:
        f.write(stamp_text(args))
    print(f"make_site: {len(files)} files, {total / 1048576:.1f} MiB in {args.folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
