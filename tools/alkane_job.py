#!/usr/bin/env python3
"""Writes a default-optimisation data file for the straight-chain alkane CnH2n+2.

The chain is all-trans (zig-zag) in internal coordinates with standard values: C-C 1.54,
C-H 1.09 angstrom, every angle tetrahedral (109.4712 degrees), staggered hydrogens. Every
coordinate that has a meaning is marked for optimisation.

    tools/alkane_job.py CARBONS [KEYWORDS] > examples/NAME.dat
"""
import sys

CC, CH, TET = 1.54, 1.09, 109.4712


def line(symbol, bond=0.0, angle=0.0, dihedral=0.0, refs=(0, 0, 0), flags=(1, 1, 1)):
    return (f"  {symbol:<2} {bond:9.4f} {flags[0]} {angle:10.4f} {flags[1]} {dihedral:10.4f} {flags[2]}"
            f"  {refs[0]:4d} {refs[1]:4d} {refs[2]:4d}")


def alkane(n):
    if n < 3:
        raise SystemExit("at least three carbons")
    rows = [line("C", flags=(0, 0, 0)),
            line("C", CC, refs=(1, 0, 0), flags=(1, 0, 0)),
            line("C", CC, TET, refs=(2, 1, 0), flags=(1, 1, 0))]
    for i in range(4, n + 1):
        rows.append(line("C", CC, TET, 180.0, refs=(i - 1, i - 2, i - 3)))
    # Hydrogens: on carbon i the reference chain runs towards carbon i+1 for the first carbon
    # and towards carbon i-1 for the others; the chain itself continues at 180 degrees.
    for i in range(1, n + 1):
        refs = (i, i + 1, i + 2) if i <= 2 else (i, i - 1, i - 2)
        dihedrals = [60.0, -60.0]
        if i in (1, n):
            dihedrals.insert(0, 180.0)
        for d in dihedrals:
            rows.append(line("H", CH, TET, d, refs=refs))
    return rows


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    n = int(sys.argv[1])
    keys = " ".join(sys.argv[2:])
    print(f" {keys}".rstrip() if keys else " ")
    print(f" C{n}H{2 * n + 2}: ALL-TRANS CHAIN, STANDARD BOND LENGTHS AND ANGLES")
    print(" DEFAULT GEOMETRY OPTIMISATION")
    print("\n".join(alkane(n)))
    print()


if __name__ == "__main__":
    main()
