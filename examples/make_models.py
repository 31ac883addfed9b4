#!/usr/bin/env python3
"""Writes the example models: models/pyramid.obj and its materials, models/pyramid.mtl.

The pyramid stands on a square base of side 1 centred on the origin, its apex 1 above it. Each
face has its own normal, so the faces show flat; opposite sides share a colour.
Run from anywhere: python3 examples/make_models.py
"""

import math
from pathlib import Path

FOLDER = Path(__file__).resolve().parent / "models"

# name: (diffuse, ambient, specular, shininess)
MATERIALS = {
    "Ochre": ((0.85, 0.62, 0.22), (0.85, 0.62, 0.22), (0.2, 0.2, 0.2), 16),
    "Terracotta": ((0.78, 0.33, 0.2), (0.78, 0.33, 0.2), (0.2, 0.2, 0.2), 16),
    "Slate": ((0.3, 0.32, 0.38), (0.3, 0.32, 0.38), (0.0, 0.0, 0.0), 1),
}

BASE = [(-0.5, 0.0, 0.5), (0.5, 0.0, 0.5), (0.5, 0.0, -0.5), (-0.5, 0.0, -0.5)]
APEX = (0.0, 1.0, 0.0)


def subtract(a, b):
    return tuple(x - y for x, y in zip(a, b))


def unit_normal(a, b, c):
    u, v = subtract(b, a), subtract(c, a)
    n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    length = math.sqrt(sum(x * x for x in n))
    return tuple(x / length for x in n)


def faces():
    """(material, corners counter-clockwise seen from outside) for each face."""
    for i in range(4):
        yield ("Ochre" if i % 2 == 0 else "Terracotta"), [BASE[i], BASE[(i + 1) % 4], APEX]
    yield "Slate", list(reversed(BASE))


def number(x):
    return f"{x + 0.0:.6g}"  # + 0.0 writes -0 as 0


def obj_text():
    lines = ["# A pyramid: a square base of side 1 on y = 0, its apex at (0, 1, 0).",
             "mtllib pyramid.mtl"]
    points = BASE + [APEX]
    lines += [f"v {' '.join(number(c) for c in p)}" for p in points]
    normals, faces_text = [], []
    for material, corners in faces():
        normals.append(unit_normal(*corners[:3]))
        indices = " ".join(f"{points.index(p) + 1}//{len(normals)}" for p in corners)
        faces_text += [f"usemtl {material}", f"f {indices}"]
    lines += [f"vn {' '.join(number(c) for c in n)}" for n in normals]
    return "\n".join(lines + faces_text) + "\n"


def mtl_text():
    lines = ["# The pyramid's materials."]
    for name, (diffuse, ambient, specular, shininess) in MATERIALS.items():
        lines += [f"newmtl {name}",
                  f"Ka {' '.join(number(c) for c in ambient)}",
                  f"Kd {' '.join(number(c) for c in diffuse)}",
                  f"Ks {' '.join(number(c) for c in specular)}",
                  f"Ns {shininess}"]
    return "\n".join(lines) + "\n"


def main():
    FOLDER.mkdir(exist_ok=True)
    (FOLDER / "pyramid.obj").write_text(obj_text())
    (FOLDER / "pyramid.mtl").write_text(mtl_text())


if __name__ == "__main__":
    main()
