// Reference colour conversions from an independent library, written as text for the colour tests.
// Usage: node culori_reference.cjs <culori module folder> <output file>
'use strict';
const fs = require('fs');
const culori = require(process.argv[2]);

const toRgb = culori.converter('rgb');
const toLrgb = culori.converter('lrgb');
const toOklab = culori.converter('oklab');
const num = (x) => x.toPrecision(17);
const lines = [];

// OKLCH grid, in and out of gamut: linear and encoded sRGB, and the 8-bit colour a commit would carry.
for (let li = 0; li <= 20; ++li) {
  for (let ci = 0; ci <= 20; ++ci) {
    for (let hi = 0; hi < 48; ++hi) {
      const color = { mode: 'oklch', l: li / 20, c: (ci / 20) * 0.4, h: hi * 7.5 };
      const lin = toLrgb(color);
      const rgb = toRgb(color);
      const hex = culori.formatHex(color);
      const bytes = [1, 3, 5].map((i) => parseInt(hex.substr(i, 2), 16));
      lines.push(['O', color.l, color.c, color.h, lin.r, lin.g, lin.b, rgb.r, rgb.g, rgb.b].map(
        (v, i) => (i === 0 ? v : num(v))).join(' ') + ' ' + bytes.join(' '));
    }
  }
}

// sRGB grid of 8-bit levels and a few off-grid doubles: OKLab of each.
const levels = [];
for (let i = 0; i <= 255; i += 15) levels.push(i / 255);
levels.push(0.5, 0.0031, 0.04, 0.999);
for (const r of levels) {
  for (const g of levels) {
    for (const b of levels) {
      const lab = toOklab({ mode: 'rgb', r, g, b });
      lines.push(['S', r, g, b, lab.l, lab.a, lab.b].map((v, i) => (i === 0 ? v : num(v))).join(' '));
    }
  }
}

fs.writeFileSync(process.argv[3], lines.join('\n') + '\n');
