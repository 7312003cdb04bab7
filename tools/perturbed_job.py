#!/usr/bin/env python3
"""Writes a data file for the final geometry of an archive, every optimised coordinate moved a
little: bond lengths by up to STEP angstrom, angles and dihedrals by up to 100 STEP degrees, at
random from a fixed seed, so that the same file comes out every time.

    tools/perturbed_job.py ARCHIVE KEYWORDS TITLE [STEP] > examples/NAME.dat
"""
import random
import sys


def geometry(archive):
    lines = open(archive).read().splitlines()
    start = next(i for i, l in enumerate(lines) if "FINAL GEOMETRY OBTAINED" in l) + 4
    rows = []
    for l in lines[start:]:
        if not l.strip():
            break
        rows.append(l.split())
    return rows


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    archive, keywords, title = sys.argv[1:4]
    step = float(sys.argv[4]) if len(sys.argv) > 4 else 0.01
    rng = random.Random(12345)
    print(f" {keywords}")
    print(f" {title}")
    print(f" MOVED FROM THE OPTIMUM BY UP TO {step} ANGSTROM AND {100 * step} DEGREES")
    for r in geometry(archive):
        symbol, values, flags, refs = r[0], [float(r[k]) for k in (1, 3, 5)], [int(r[k]) for k in (2, 4, 6)], r[7:10]
        for k in range(3):
            if flags[k]:
                values[k] += rng.uniform(-1.0, 1.0) * step * (1.0 if k == 0 else 100.0)
        print(f"  {symbol:<2} {values[0]:9.4f} {flags[0]} {values[1]:10.4f} {flags[1]} {values[2]:10.4f} {flags[2]}"
              f"  {int(refs[0]):4d} {int(refs[1]):4d} {int(refs[2]):4d}")
    print()


if __name__ == "__main__":
    main()
