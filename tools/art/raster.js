'use strict';
// A small anti-aliased rasteriser: shapes are signed distance functions
// (negative inside, in pixels), composited "over" onto an RGBA canvas.

function hex(c) {
  const n = parseInt(c.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

class Canvas {
  constructor(width, height) {
    this.width = width;
    this.height = height;
    this.px = new Float32Array(width * height * 4); // straight RGB 0..255, alpha 0..1
  }

  blend(i, rgb, a) {
    if (a <= 0) return;
    const p = this.px;
    const da = p[i + 3];
    const oa = a + da * (1 - a);
    for (let k = 0; k < 3; k++) p[i + k] = (rgb[k] * a + p[i + k] * da * (1 - a)) / oa;
    p[i + 3] = oa;
  }

  // Paints the region where sdf < 0 (with a one-pixel soft edge).
  paint(shape, color, grow = 0, opacity = 1) {
    const rgb = hex(color);
    const b = shape.bounds;
    const x0 = Math.max(0, Math.floor(b[0] - grow - 2)), y0 = Math.max(0, Math.floor(b[1] - grow - 2));
    const x1 = Math.min(this.width - 1, Math.ceil(b[2] + grow + 2));
    const y1 = Math.min(this.height - 1, Math.ceil(b[3] + grow + 2));
    for (let y = y0; y <= y1; y++) {
      for (let x = x0; x <= x1; x++) {
        const d = shape.sdf(x + 0.5, y + 0.5) - grow;
        const cov = Math.min(1, Math.max(0, 0.5 - d));
        if (cov > 0) this.blend((y * this.width + x) * 4, rgb, cov * opacity);
      }
    }
  }

  // Filled shape with an outline around it.
  fill(shape, color, outline, width) {
    if (outline && width > 0) this.paint(shape, outline, width);
    this.paint(shape, color);
  }

  // Only the outline band |sdf| < width/2.
  ring(shape, color, width) {
    const band = { bounds: shape.bounds, sdf: (x, y) => Math.abs(shape.sdf(x, y)) - width / 2 };
    this.paint(band, color, width / 2);
  }

  rgba() {
    const out = Buffer.alloc(this.width * this.height * 4);
    for (let i = 0; i < out.length; i += 4) {
      const a = this.px[i + 3];
      if (a <= 0) continue;
      out[i] = Math.round(this.px[i]);
      out[i + 1] = Math.round(this.px[i + 1]);
      out[i + 2] = Math.round(this.px[i + 2]);
      out[i + 3] = Math.round(Math.min(1, a) * 255);
    }
    return out;
  }
}

const circle = (cx, cy, r) => ({
  bounds: [cx - r, cy - r, cx + r, cy + r],
  sdf: (x, y) => Math.hypot(x - cx, y - cy) - r,
});

// Rotation in degrees; the distance is approximated, which is plenty for edges.
const ellipse = (cx, cy, rx, ry, rot = 0) => {
  const c = Math.cos((rot * Math.PI) / 180), s = Math.sin((rot * Math.PI) / 180);
  const m = Math.max(rx, ry);
  return {
    bounds: [cx - m, cy - m, cx + m, cy + m],
    sdf: (x, y) => {
      const dx = x - cx, dy = y - cy;
      const u = (dx * c + dy * s) / rx, v = (-dx * s + dy * c) / ry;
      const k = Math.hypot(u, v);
      if (k === 0) return -Math.min(rx, ry);
      const k1 = Math.hypot(u / rx, v / ry);
      return (k * (k - 1)) / k1;
    },
  };
};

const polygon = (pts) => {
  let minx = Infinity, miny = Infinity, maxx = -Infinity, maxy = -Infinity;
  for (const [x, y] of pts) {
    minx = Math.min(minx, x); miny = Math.min(miny, y);
    maxx = Math.max(maxx, x); maxy = Math.max(maxy, y);
  }
  return {
    bounds: [minx, miny, maxx, maxy],
    sdf: (x, y) => {
      let d = Infinity, inside = false;
      for (let i = 0, j = pts.length - 1; i < pts.length; j = i++) {
        const [ax, ay] = pts[j], [bx, by] = pts[i];
        const ex = bx - ax, ey = by - ay, wx = x - ax, wy = y - ay;
        const t = Math.max(0, Math.min(1, (wx * ex + wy * ey) / (ex * ex + ey * ey)));
        d = Math.min(d, Math.hypot(wx - ex * t, wy - ey * t));
        if ((ay > y) !== (by > y) && x < ((bx - ax) * (y - ay)) / (by - ay) + ax) inside = !inside;
      }
      return inside ? -d : d;
    },
  };
};

// A thick segment with round ends.
const line = (ax, ay, bx, by, w) => ({
  bounds: [Math.min(ax, bx) - w, Math.min(ay, by) - w, Math.max(ax, bx) + w, Math.max(ay, by) + w],
  sdf: (x, y) => {
    const ex = bx - ax, ey = by - ay, wx = x - ax, wy = y - ay;
    const t = Math.max(0, Math.min(1, (wx * ex + wy * ey) / (ex * ex + ey * ey || 1)));
    return Math.hypot(wx - ex * t, wy - ey * t) - w / 2;
  },
});

// A quadratic curve drawn as a chain of segments.
const curve = (ax, ay, cx, cy, bx, by, w, steps = 24) => {
  const parts = [];
  let px = ax, py = ay;
  for (let i = 1; i <= steps; i++) {
    const t = i / steps, u = 1 - t;
    const x = u * u * ax + 2 * u * t * cx + t * t * bx;
    const y = u * u * ay + 2 * u * t * cy + t * t * by;
    parts.push(line(px, py, x, y, w));
    px = x; py = y;
  }
  return union(...parts);
};

const union = (...shapes) => ({
  bounds: [
    Math.min(...shapes.map((s) => s.bounds[0])), Math.min(...shapes.map((s) => s.bounds[1])),
    Math.max(...shapes.map((s) => s.bounds[2])), Math.max(...shapes.map((s) => s.bounds[3])),
  ],
  sdf: (x, y) => {
    let d = Infinity;
    for (const s of shapes) d = Math.min(d, s.sdf(x, y));
    return d;
  },
});

// Keeps the part of `shape` inside `mask`.
const intersect = (shape, mask) => ({
  bounds: shape.bounds,
  sdf: (x, y) => Math.max(shape.sdf(x, y), mask.sdf(x, y)),
});

const star = (cx, cy, ro, ri, points, rot = -90) => {
  const pts = [];
  for (let i = 0; i < points * 2; i++) {
    const a = ((rot + (i * 180) / points) * Math.PI) / 180;
    const r = i % 2 ? ri : ro;
    pts.push([cx + r * Math.cos(a), cy + r * Math.sin(a)]);
  }
  return polygon(pts);
};

const regular = (cx, cy, r, n, rot = -90) => {
  const pts = [];
  for (let i = 0; i < n; i++) {
    const a = ((rot + (i * 360) / n) * Math.PI) / 180;
    pts.push([cx + r * Math.cos(a), cy + r * Math.sin(a)]);
  }
  return polygon(pts);
};

module.exports = { Canvas, circle, ellipse, polygon, line, curve, union, intersect, star, regular };
