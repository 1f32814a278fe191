#!/usr/bin/python3
"""Reference model of a textured COLLADA model seen by a camera: the triangles of the .dae as
pycollada reads them, placed by the transforms of the nodes that instance their geometry and
scaled to metres by the asset's unit, through the engine's look-at and perspective matrices onto
the pixels of the viewport, the nearest triangle kept at each pixel centre (a depth buffer), its
texture coordinate set 0 interpolated in perspective and the image (read with PIL) sampled
bilinearly there, the image's first row at v = 1. Written with numpy in double precision.

Usage: textured_model.py MODEL.dae OUTDIR

The camera looks at the centre of the placed triangles' box from the side of the model's first
camera node, close enough that the model fills most of the picture. Writes OUTDIR/cases.txt:

    camera <width> <height> <fovy> <near> <far> <position x y z> <target x y z>
    box <min x y z> <max x y z>
    instances <geometry instances of the scene>
    texel <x> <y> <r> <g> <b>

and OUTDIR/coverage.mask, one byte a pixel, bottom row first (as glReadPixels gives them): 1 where
the pixel's centre and those of its eight neighbours lie inside a triangle, 0 where none of them
does, 2 between (the edge). The box is that of the instanced geometries' own vertices, before any
node or unit. A texel line names a pixel (bottom-left origin) where the image shows through and
the colour it must show: deep inside the outline, one surface clearly nearest, the texture
coordinate smooth across the neighbour pixels and the image even around it (so that the
filtering the drawing uses cannot change the colour); the pixels chosen show colours unlike each
other first, then others spread over the picture.
"""

import os
import sys

import collada
import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scene"))
from frustum_model import look_at, perspective  # noqa: E402

WIDTH, HEIGHT = 800, 480
FOVY = 0.8
DISTINCT = 40  # colours of two picked pixels differ by more than this in some channel
EVEN = 6  # the image around a picked texture coordinate stays this close to its colour
SPREAD = 60  # pixels between the further picks
PICKS = 10


def triangles(model):
    """World positions in metres (n x 3 x 3), texture coordinates (n x 3 x 2) and the image path
    of the triangles of every geometry the scene instances, the box of those geometries' own
    vertices and the number of instances."""
    positions, uvs, images, own = [], [], set(), []
    instances = list(model.scene.objects("geometry"))
    unit = model.assetInfo.unitmeter or 1.0
    for bound in instances:
        for primitive in bound.primitives():
            own.append(np.asarray(primitive.original.vertex, float))
            if not isinstance(primitive, collada.triangleset.BoundTriangleSet):
                primitive = primitive.triangleset()
            positions.append(unit * np.asarray(primitive.vertex, float)[primitive.vertex_index])
            uvs.append(np.asarray(primitive.texcoordset[0], float)[primitive.texcoord_indexset[0]])
            effect = primitive.material.effect
            images.add(effect.diffuse.sampler.surface.image.path)
    assert len(images) == 1, "one image for the model"
    own = np.concatenate(own)
    box = np.array([own.min(axis=0), own.max(axis=0)])
    return np.concatenate(positions), np.concatenate(uvs), images.pop(), box, len(instances)


def camera_of(model, box):
    centre = (box[0] + box[1]) / 2
    radius = np.linalg.norm(box[1] - box[0]) / 2
    unit = model.assetInfo.unitmeter or 1.0
    side = unit * next(model.scene.objects("camera")).position - centre
    # Close enough that the model fills most of the height; every corner stays beyond the near
    # plane.
    distance = 0.85 * radius / np.tan(FOVY / 2)
    position = centre + side / np.linalg.norm(side) * distance
    return position, centre, distance - 1.1 * radius, distance + 1.1 * radius


def rasterise(window, w, uv):
    """Per pixel: the nearest and second-nearest view depth and the texture coordinate of the
    nearest triangle (nan where none)."""
    first = np.full((HEIGHT, WIDTH), np.inf)
    second = np.full((HEIGHT, WIDTH), np.inf)
    texcoord = np.full((HEIGHT, WIDTH, 2), np.nan)
    for p, wt, t in zip(window, w, uv):
        x0, y0 = np.maximum(np.floor(p.min(axis=0) - 0.5).astype(int), 0)
        x1, y1 = np.minimum(np.ceil(p.max(axis=0) + 0.5).astype(int), (WIDTH, HEIGHT))
        if x0 >= x1 or y0 >= y1:
            continue
        area = (p[1, 0] - p[0, 0]) * (p[2, 1] - p[0, 1]) - (p[1, 1] - p[0, 1]) * (p[2, 0] - p[0, 0])
        if area == 0:
            continue
        xs, ys = np.meshgrid(np.arange(x0, x1) + 0.5, np.arange(y0, y1) + 0.5)
        b = np.empty((3,) + xs.shape)
        for k in range(3):
            a, c = p[(k + 1) % 3], p[(k + 2) % 3]
            b[k] = ((c[0] - a[0]) * (ys - a[1]) - (c[1] - a[1]) * (xs - a[0])) / area
        inside = (b >= 0).all(axis=0)
        if not inside.any():
            continue
        weights = b / wt[:, None, None]
        depth = 1 / weights.sum(axis=0)
        weights *= depth
        region = (slice(y0, y1), slice(x0, x1))
        nearest = inside & (depth < first[region])
        behind = inside & ~nearest & (depth < second[region])
        second[region] = np.where(nearest, first[region], np.where(behind, depth,
                                                                   second[region]))
        first[region] = np.where(nearest, depth, first[region])
        texcoord[region] = np.where(nearest[..., None],
                                    np.tensordot(weights, t, axes=([0], [0])), texcoord[region])
    return first, second, texcoord


def sample(image, u, v):
    """Bilinear sample of the image (rows top first) at texture coordinates, clamped."""
    h, w = image.shape[:2]
    x = np.clip(u * w - 0.5, 0, w - 1)
    y = np.clip((1 - v) * h - 0.5, 0, h - 1)
    x0, y0 = np.floor(x).astype(int), np.floor(y).astype(int)
    x1, y1 = np.minimum(x0 + 1, w - 1), np.minimum(y0 + 1, h - 1)
    fx, fy = (x - x0)[..., None], (y - y0)[..., None]
    return ((image[y0, x0] * (1 - fx) + image[y0, x1] * fx) * (1 - fy) +
            (image[y1, x0] * (1 - fx) + image[y1, x1] * fx) * fy)


def neighbourhood(a, reduce):
    """reduce over each pixel's 3x3 neighbourhood (the border counts as empty)."""
    padded = np.pad(a, 1, constant_values=False)
    stack = [padded[dy:dy + a.shape[0], dx:dx + a.shape[1]] for dy in range(3) for dx in range(3)]
    return reduce(np.stack(stack), axis=0)


def texels(image, first, second, texcoord, interior):
    """The picked pixels (x, y, colour)."""
    h, w = image.shape[:2]
    texel = texcoord * (w, h)
    # How far the texture coordinate moves to the next pixel, in texels.
    step = np.maximum(np.abs(np.diff(texel, axis=1, append=np.nan)).max(axis=2),
                      np.abs(np.diff(texel, axis=0, append=np.nan)).max(axis=2))
    smooth = neighbourhood(np.nan_to_num(step, nan=np.inf) < 8, np.all)
    clear = second > 1.02 * first
    ys, xs = np.nonzero(interior & smooth & clear)
    colours = sample(image, texcoord[ys, xs, 0], texcoord[ys, xs, 1])
    even = np.ones(len(ys), bool)
    # Mipmaps and trilinear filtering reach about two footprints from the centre.
    reach = 3 * np.maximum(neighbourhood(np.nan_to_num(step, nan=0), np.max)[ys, xs], 1)
    for dy in np.linspace(-1, 1, 5):
        for dx in np.linspace(-1, 1, 5):
            around = sample(image, texcoord[ys, xs, 0] + dx * reach / w,
                            texcoord[ys, xs, 1] + dy * reach / h)
            even &= np.abs(around - colours).max(axis=1) <= EVEN
    order = np.lexsort((xs, ys))
    picked = []
    for distinct in (True, False):
        for i in order:
            if len(picked) == PICKS or not even[i]:
                continue
            if distinct:
                ok = all(np.abs(colours[i] - colours[j]).max() > DISTINCT for j in picked)
            else:
                ok = all(max(abs(xs[i] - xs[j]), abs(ys[i] - ys[j])) > SPREAD for j in picked)
            if ok:
                picked.append(i)
    return [(xs[i], ys[i], colours[i]) for i in picked]


def main():
    dae, out = sys.argv[1], sys.argv[2]
    model = collada.Collada(dae, ignore=[collada.DaeUnsupportedError,
                                         collada.DaeBrokenRefError])
    positions, uvs, image_path, own_box, instances = triangles(model)
    image = np.asarray(Image.open(os.path.join(os.path.dirname(dae), image_path))
                       .convert("RGB"), float)
    corners = positions.reshape(-1, 3)
    box = np.array([corners.min(axis=0), corners.max(axis=0)])
    position, target, near, far = camera_of(model, box)
    view_projection = look_at(position, target, np.array([0.0, 1.0, 0.0])) @ \
        perspective(FOVY, WIDTH / HEIGHT, near, far)
    clip = np.hstack([corners, np.ones((len(corners), 1))]) @ view_projection
    assert (clip[:, 3] > near).all(), "every corner in front of the camera"
    ndc = clip[:, :2] / clip[:, 3:4]
    window = np.column_stack([(ndc[:, 0] + 1) * WIDTH / 2, (ndc[:, 1] + 1) * HEIGHT / 2])
    first, second, texcoord = rasterise(window.reshape(-1, 3, 2), clip[:, 3].reshape(-1, 3), uvs)

    covered = np.isfinite(first)
    mask = np.full((HEIGHT, WIDTH), 2, np.uint8)
    interior = neighbourhood(covered, np.all)
    mask[interior] = 1
    mask[~neighbourhood(covered, np.any)] = 0
    mask.tofile(os.path.join(out, "coverage.mask"))

    lines = ["camera %d %d" % (WIDTH, HEIGHT) +
             " %.9g" * 9 % ((FOVY, near, far) + tuple(position) + tuple(target)),
             "box" + " %.9g" * 6 % tuple(own_box.reshape(6)),
             "instances %d" % instances]
    for x, y, colour in texels(image, first, second, texcoord, interior):
        lines.append("texel %d %d %d %d %d" % ((x, y) + tuple(int(round(c)) for c in colour)))
    with open(os.path.join(out, "cases.txt"), "w") as manifest:
        manifest.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
