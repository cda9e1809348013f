#!/usr/bin/env node
'use strict';
// Draws the project's own pictures: the six animal cartoons, the five outline
// shapes, the page icon (frontend/qoa.png, an icon file) and the window icons.
// Run from anywhere: node tools/art/draw.js
const fs = require('fs');
const path = require('path');
const { encodePng, encodeIco } = require('./png');
const { Canvas, circle, ellipse, polygon, line, curve, union, intersect, star, regular } = require('./raster');

const root = path.resolve(__dirname, '..', '..');
const OUT = '#2b1d14';
const OW = 10;

function save(rel, buf) {
  const file = path.join(root, rel);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, buf);
  console.log(`${rel}: ${buf.length} bytes`);
}

// Parts painted as one silhouette: every outline first, then every fill.
function group(c, parts) {
  for (const [shape] of parts) c.paint(shape, OUT, OW);
  for (const [shape, color] of parts) c.paint(shape, color);
}

function eye(c, x, y, r, look = [0, 0]) {
  c.fill(circle(x, y, r), '#ffffff', OUT, OW * 0.8);
  c.paint(circle(x + look[0] * r * 0.3, y + look[1] * r * 0.3, r * 0.55), '#1b1b1b');
  c.paint(circle(x + look[0] * r * 0.3 - r * 0.2, y + look[1] * r * 0.3 - r * 0.22, r * 0.2), '#ffffff');
}

function stroke(c, shape, color = OUT) { c.paint(shape, color); }

function lion() {
  const c = new Canvas(1200, 1000);
  c.fill(star(600, 520, 460, 370, 16), '#a85a1c', OUT, OW);
  c.paint(star(600, 520, 410, 330, 16, -90 + 180 / 16), '#cf7a28');
  c.fill(circle(405, 275, 72), '#eab04a', OUT, OW);
  c.fill(circle(795, 275, 72), '#eab04a', OUT, OW);
  c.paint(circle(405, 275, 38), '#f7d39a');
  c.paint(circle(795, 275, 38), '#f7d39a');
  c.fill(circle(600, 540, 275), '#f2bd52', OUT, OW);
  group(c, [
    [ellipse(540, 665, 92, 68), '#fbe6b8'],
    [ellipse(660, 665, 92, 68), '#fbe6b8'],
    [ellipse(600, 745, 62, 38), '#fbe6b8'],
  ]);
  for (const [x, y] of [[500, 650], [530, 690], [480, 690], [700, 650], [670, 690], [720, 690]])
    c.paint(circle(x, y, 7), '#8a5a2b');
  c.fill(polygon([[548, 590], [652, 590], [600, 648]]), '#5b3320', OUT, 6);
  stroke(c, line(600, 645, 600, 690, 9));
  stroke(c, curve(600, 688, 575, 720, 545, 700, 9));
  stroke(c, curve(600, 688, 625, 720, 655, 700, 9));
  eye(c, 505, 470, 50, [0.3, 0.2]);
  eye(c, 695, 470, 50, [-0.3, 0.2]);
  stroke(c, curve(455, 400, 500, 375, 548, 398, 12));
  stroke(c, curve(645, 398, 700, 375, 745, 400, 12));
  return c;
}

function duck() {
  const c = new Canvas(1100, 1000);
  // feet behind the body
  c.fill(line(560, 760, 545, 890, 22), '#ff8c1a', OUT, 6);
  c.fill(line(680, 760, 690, 890, 22), '#ff8c1a', OUT, 6);
  c.fill(polygon([[470, 900], [545, 870], [610, 905], [540, 925]]), '#ff8c1a', OUT, 7);
  c.fill(polygon([[620, 900], [690, 870], [760, 905], [690, 925]]), '#ff8c1a', OUT, 7);
  group(c, [
    [polygon([[860, 560], [1010, 450], [975, 660]]), '#ffd23f'],
    [ellipse(620, 650, 340, 215, -6), '#ffd23f'],
    [ellipse(430, 500, 115, 150, 20), '#ffd23f'],
    [circle(390, 340, 175), '#ffd23f'],
  ]);
  c.fill(ellipse(680, 640, 190, 105, -12), '#f5b800', OUT, OW * 0.8);
  stroke(c, curve(560, 620, 650, 590, 760, 610, 8), '#d79b00');
  stroke(c, curve(590, 670, 680, 640, 790, 655, 8), '#d79b00');
  group(c, [
    [ellipse(215, 395, 125, 48, 4), '#ff9a2e'],
    [ellipse(235, 440, 100, 34, 2), '#e86f00'],
  ]);
  stroke(c, line(110, 418, 325, 425, 7));
  c.paint(ellipse(170, 380, 12, 7), OUT);
  eye(c, 380, 305, 44, [-0.6, 0]);
  return c;
}

function elephant() {
  const c = new Canvas(1300, 1000);
  c.fill(ellipse(330, 450, 270, 300, -12), '#98a6b8', OUT, OW);
  c.fill(ellipse(970, 450, 270, 300, 12), '#98a6b8', OUT, OW);
  c.paint(ellipse(355, 460, 175, 215, -12), '#e9b8c4');
  c.paint(ellipse(945, 460, 175, 215, 12), '#e9b8c4');
  group(c, [
    [ellipse(650, 420, 255, 265), '#aebbcb'],
    [curve(650, 560, 640, 790, 770, 880, 118, 40), '#aebbcb'],
  ]);
  for (const [y, w] of [[640, 44], [700, 46], [760, 44]]) stroke(c, line(650 - w, y, 650 + w - 8, y + 6, 8), '#6f7d8f');
  c.fill(ellipse(535, 640, 26, 70, 35), '#fffaf0', OUT, 7);
  c.fill(ellipse(765, 640, 26, 70, -35), '#fffaf0', OUT, 7);
  eye(c, 560, 400, 42, [0.2, 0.2]);
  eye(c, 740, 400, 42, [-0.2, 0.2]);
  c.paint(circle(505, 500, 32), '#f1a7b8', 0, 0.8);
  c.paint(circle(795, 500, 32), '#f1a7b8', 0, 0.8);
  stroke(c, curve(500, 335, 550, 310, 600, 330, 10));
  stroke(c, curve(700, 330, 750, 310, 800, 335, 10));
  return c;
}

function giraffe() {
  const c = new Canvas(900, 1400);
  const neck = polygon([[330, 1400], [650, 1400], [560, 560], [400, 560]]);
  const mane = [];
  for (let t = 0; t <= 1.0001; t += 1 / 14) mane.push(circle(585 + 70 * t, 620 + 800 * t, 30));
  c.fill(union(...mane), '#a0522d', OUT, 8);
  c.fill(line(390, 250, 365, 130, 28), '#d79a45', OUT, 8);
  c.fill(line(510, 250, 535, 130, 28), '#d79a45', OUT, 8);
  c.fill(circle(365, 125, 32), '#8b5a2b', OUT, 8);
  c.fill(circle(535, 125, 32), '#8b5a2b', OUT, 8);
  c.fill(ellipse(270, 300, 80, 34, -25), '#f4c15d', OUT, 8);
  c.fill(ellipse(630, 300, 80, 34, 25), '#f4c15d', OUT, 8);
  c.paint(ellipse(275, 300, 45, 15, -25), '#e79f6f');
  c.paint(ellipse(625, 300, 45, 15, 25), '#e79f6f');
  group(c, [
    [neck, '#f4c15d'],
    [ellipse(450, 390, 165, 185), '#f4c15d'],
    [ellipse(450, 540, 138, 100), '#f8dc9c'],
  ]);
  const spots = [
    [455, 690, 55, 40, 20], [530, 820, 48, 60, -10], [420, 880, 60, 45, 15], [505, 1010, 62, 50, 0],
    [410, 1120, 58, 52, 30], [560, 1180, 55, 60, 10], [470, 1290, 70, 45, -20], [590, 1330, 50, 40, 0],
  ];
  for (const [x, y, rx, ry, r] of spots) c.paint(intersect(ellipse(x, y, rx, ry, r), neck), '#c47a35');
  const face = ellipse(450, 390, 165, 185);
  for (const [x, y, rx, ry, r] of [[360, 270, 40, 30, 10], [545, 280, 35, 28, -15], [450, 250, 28, 22, 0]])
    c.paint(intersect(ellipse(x, y, rx, ry, r), face), '#c47a35');
  eye(c, 395, 390, 40, [0, 0.3]);
  eye(c, 505, 390, 40, [0, 0.3]);
  c.paint(ellipse(405, 540, 16, 11), '#7a4b22');
  c.paint(ellipse(495, 540, 16, 11), '#7a4b22');
  stroke(c, curve(395, 590, 450, 625, 505, 590, 9));
  return c;
}

function dog() {
  const c = new Canvas(1100, 1000);
  c.fill(ellipse(300, 470, 100, 215, 18), '#7b4a24', OUT, OW);
  c.fill(ellipse(800, 470, 100, 215, -18), '#7b4a24', OUT, OW);
  const head = ellipse(550, 480, 255, 245);
  c.fill(head, '#d9a066', OUT, OW);
  c.paint(intersect(ellipse(660, 410, 95, 85, 10), head), '#8b5a2b');
  c.fill(ellipse(550, 620, 155, 112), '#f3d9b1', OUT, OW * 0.7);
  c.fill(intersect(ellipse(550, 700, 40, 52), polygon([[490, 668], [610, 668], [610, 770], [490, 770]])), '#ff6f91', OUT, 7);
  stroke(c, line(550, 690, 550, 730, 5), '#d94f72');
  stroke(c, line(550, 590, 550, 650, 9));
  stroke(c, curve(550, 648, 515, 690, 470, 660, 9));
  stroke(c, curve(550, 648, 585, 690, 630, 660, 9));
  c.fill(ellipse(550, 575, 58, 42), '#2b1d14', OUT, 4);
  c.paint(ellipse(530, 562, 16, 9), '#8a7a70');
  eye(c, 460, 430, 42, [0.2, 0.1]);
  eye(c, 650, 430, 42, [-0.2, 0.1]);
  return c;
}

function cat() {
  const c = new Canvas(1000, 1100);
  c.fill(curve(720, 960, 900, 900, 860, 700, 52, 30), '#f0a04b', OUT, OW);
  c.fill(ellipse(500, 900, 240, 180), '#f0a04b', OUT, OW);
  c.paint(ellipse(500, 940, 120, 120), '#fff3e0');
  for (const x of [380, 620]) c.fill(ellipse(x, 1045, 70, 38), '#f0a04b', OUT, OW * 0.8);
  c.fill(polygon([[240, 420], [275, 130], [480, 300]]), '#f0a04b', OUT, OW);
  c.fill(polygon([[760, 420], [725, 130], [520, 300]]), '#f0a04b', OUT, OW);
  c.paint(polygon([[285, 360], [298, 205], [420, 305]]), '#ffb6c1');
  c.paint(polygon([[715, 360], [702, 205], [580, 305]]), '#ffb6c1');
  const head = ellipse(500, 520, 295, 255);
  c.fill(head, '#f0a04b', OUT, OW);
  for (const [x, w] of [[455, 0], [500, 0], [545, 0]]) stroke(c, line(x, 285, x + w, 345, 14), '#c4661b');
  stroke(c, intersect(line(205, 520, 285, 530, 14), head), '#c4661b');
  stroke(c, intersect(line(795, 520, 715, 530, 14), head), '#c4661b');
  group(c, [
    [ellipse(462, 650, 62, 46), '#fff3e0'],
    [ellipse(538, 650, 62, 46), '#fff3e0'],
  ]);
  c.fill(polygon([[470, 600], [530, 600], [500, 635]]), '#ff8fa3', OUT, 6);
  stroke(c, curve(500, 640, 480, 690, 455, 668, 8));
  stroke(c, curve(500, 640, 520, 690, 545, 668, 8));
  for (const s of [-1, 1]) {
    for (const [dy, ey] of [[-12, -40], [8, 8], [26, 52]])
      stroke(c, line(500 + s * 110, 645 + dy, 500 + s * 300, 645 + ey, 6));
  }
  for (const x of [395, 605]) {
    c.fill(ellipse(x, 505, 62, 50), '#a5d65c', OUT, OW * 0.8);
    c.paint(ellipse(x, 505, 15, 44), '#1b1b1b');
    c.paint(circle(x - 20, 488, 11), '#ffffff');
  }
  return c;
}

function shape(name, s) {
  const c = new Canvas(600, 600);
  c.ring(s, '#000000', 18);
  save(`frontend/figuras/${name}`, encodePng(c.rgba(), c.width, c.height));
}

// The brain icon on a 32x32 grid, each cell 8x8 pixels.
function brainIcon() {
  const N = 32, S = 8;
  const lobes = [[9, 13, 6], [15, 9, 6.2], [21, 9.5, 6], [25, 14, 5.2], [7, 18.5, 5.2], [25, 19, 5.2], [16, 17, 9], [11, 22.5, 5], [21, 22.5, 5]];
  const inBrain = (x, y) => lobes.some(([cx, cy, r]) => Math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r);
  const grid = [];
  for (let y = 0; y < N; y++) {
    grid.push([]);
    for (let x = 0; x < N; x++) grid[y].push(inBrain(x, y) ? 'fill' : 'bg');
  }
  const at = (x, y) => (x < 0 || y < 0 || x >= N || y >= N ? 'bg' : grid[y][x]);
  const edge = [];
  for (let y = 0; y < N; y++)
    for (let x = 0; x < N; x++)
      if (grid[y][x] === 'fill' && [[1, 0], [-1, 0], [0, 1], [0, -1]].some(([dx, dy]) => at(x + dx, y + dy) === 'bg'))
        edge.push([x, y]);
  for (const [x, y] of edge) grid[y][x] = 'edge';
  const set = (x, y, v) => { if (grid[y] && grid[y][x] && grid[y][x] !== 'bg') grid[y][x] = v; };
  // folds and the fissure between the halves, as pixel polylines
  const folds = [
    [[16, 4], [16, 5], [15, 6], [16, 7], [16, 8]],
    [[6, 11], [8, 10], [9, 11], [11, 10]], [[11, 6], [12, 7], [12, 8], [13, 9]],
    [[19, 5], [19, 6], [20, 7], [22, 7]], [[24, 10], [25, 11], [27, 11]], [[4, 16], [6, 16], [7, 15]],
    [[27, 16], [26, 17], [28, 18]], [[9, 14], [10, 13], [12, 13]], [[20, 12], [21, 11], [23, 12]],
    [[4, 21], [6, 21], [7, 22]], [[26, 22], [27, 21], [28, 22]], [[10, 26], [12, 25]], [[20, 25], [22, 26]],
    [[15, 25], [16, 24], [17, 25]],
  ];
  const plot = (pts) => {
    for (let i = 1; i < pts.length; i++) {
      let [x0, y0] = pts[i - 1];
      const [x1, y1] = pts[i];
      const n = Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0));
      for (let k = 0; k <= n; k++) set(Math.round(x0 + ((x1 - x0) * k) / n), Math.round(y0 + ((y1 - y0) * k) / n), 'fold');
    }
  };
  for (const f of folds) plot(f);
  // highlights
  for (const [x, y] of [[7, 9], [8, 8], [13, 5], [14, 4], [20, 5], [21, 5], [6, 15]]) set(x, y, 'shine');
  // eyes
  for (const [ex, ey] of [[12.5, 16.5], [19.5, 16.5]]) {
    for (let y = 0; y < N; y++)
      for (let x = 0; x < N; x++) {
        const d = Math.hypot(x + 0.5 - ex, y + 0.5 - ey);
        if (d <= 4.3) grid[y][x] = d > 3.3 ? 'ink' : 'white';
      }
    for (let y = 0; y < N; y++)
      for (let x = 0; x < N; x++)
        if (Math.hypot(x + 0.5 - (ex + 0.5), y + 0.5 - (ey + 0.5)) <= 2.1) grid[y][x] = 'ink';
    grid[Math.floor(ey) - 1][Math.floor(ex)] = 'white';
  }
  // smile and cheeks
  for (const [x, y] of [[14, 22], [15, 23], [16, 23], [17, 22]]) set(x, y, 'ink');
  for (const [x, y] of [[8, 21], [9, 21], [23, 21], [24, 21]]) set(x, y, 'cheek');
  const colors = {
    bg: [0xdd, 0xdd, 0xdd], fill: [0xf4, 0x8f, 0xb1], edge: [0xad, 0x14, 0x57], fold: [0xd8, 0x5a, 0x8c],
    shine: [0xfb, 0xc8, 0xdc], white: [0xff, 0xff, 0xff], ink: [0x1e, 0x1e, 0x24], cheek: [0xff, 0x6f, 0x9c],
  };
  const W = N * S;
  const rgba = Buffer.alloc(W * W * 4);
  for (let y = 0; y < W; y++)
    for (let x = 0; x < W; x++) {
      const col = colors[grid[Math.floor(y / S)][Math.floor(x / S)]];
      const i = (y * W + x) * 4;
      rgba[i] = col[0]; rgba[i + 1] = col[1]; rgba[i + 2] = col[2]; rgba[i + 3] = 255;
    }
  return encodePng(rgba, W, W);
}

function main() {
  const only = process.argv[2];
  const animals = { leao: lion, pato: duck, elefante: elephant, girafa: giraffe, cachorro: dog, gato: cat };
  for (const [name, draw] of Object.entries(animals)) {
    if (only && only !== name) continue;
    const c = draw();
    save(`frontend/figuras/${name}.png`, encodePng(c.rgba(), c.width, c.height));
  }
  if (only && only !== 'formas' && only !== 'icone') return;
  if (!only || only === 'formas') {
    shape('triangulo.png', regular(300, 340, 255, 3));
    shape('circulo.png', circle(300, 300, 255));
    shape('heságono.png', regular(300, 300, 255, 6, 0));
    shape('estrela.png', star(300, 320, 275, 115, 5));
    shape('Qudrado.png', polygon([[55, 55], [545, 55], [545, 545], [55, 545]]));
  }
  if (!only || only === 'icone') {
    const png = brainIcon();
    save('native/icons/icon.png', png);
    save('native/icons/icon.ico', encodeIco(png));
    save('frontend/qoa.png', encodeIco(png));
  }
}

main();
