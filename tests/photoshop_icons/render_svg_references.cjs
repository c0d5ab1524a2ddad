// Renders reference PNGs of SVG files with resvg (a well-known renderer, run natively here),
// each fitted to 64 pixels on its longer side, and copies the SVG beside its PNG. The Windows
// test compares our own renderer's output with these.
// Usage: node render_svg_references.cjs OUT_DIR FILE.svg...
const fs = require('fs');
const path = require('path');
const { Resvg } = require('@resvg/resvg-js');

const [outDir, ...files] = process.argv.slice(2);
fs.mkdirSync(outDir, { recursive: true });
for (const file of files) {
  const svg = fs.readFileSync(file, 'utf8');
  const root = svg.slice(svg.indexOf('<svg'), svg.indexOf('>', svg.indexOf('<svg')));
  const width = parseFloat(/\swidth="([^"]+)"/.exec(root)[1]);
  const height = parseFloat(/\sheight="([^"]+)"/.exec(root)[1]);
  const fitTo = width >= height ? { mode: 'width', value: 64 } : { mode: 'height', value: 64 };
  const png = new Resvg(svg, { fitTo, shapeRendering: 2, background: 'rgba(0,0,0,0)' }).render().asPng();
  const name = path.basename(file, '.svg');
  fs.writeFileSync(path.join(outDir, name + '.png'), png);
  fs.copyFileSync(file, path.join(outDir, name + '.svg'));
}
