// Writes the page's icons from the program's own 32 x 32 icon map, each map pixel blown up to a
// square block so the pixel art stays sharp: node make_icons.mjs MAP OUT_DIR SIDE...
// writes OUT_DIR/icon-SIDE.png for each SIDE (a multiple of 32).
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

const [map, outDir, ...sides] = process.argv.slice(2);

// The map: 'size W H', 'key C RRGGBB' (or 'none'), then 'rows' and one character a pixel.
const colours = new Map();
const rows = [];
let width = 0, height = 0, inRows = false;
for (const line of readFileSync(map, 'utf8').split('\n')) {
  if (line.startsWith('#') || line.trim() === '') continue;
  const words = line.trim().split(/\s+/);
  if (inRows) rows.push(line.trim());
  else if (words[0] === 'size') [width, height] = [Number(words[1]), Number(words[2])];
  else if (words[0] === 'key') colours.set(words[1], words[2] === 'none' ? null : words[2]);
  else if (words[0] === 'rows') inRows = true;
}
if (rows.length !== height || rows.some((r) => r.length !== width)) throw new Error(`${map}: rows do not match the size`);

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes) => {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const chunk = (type, data) => {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
};

for (const side of sides.map(Number)) {
  const scale = side / width;
  if (!Number.isInteger(scale) || side / height !== scale) throw new Error(`${side} is not a whole multiple of ${width}`);
  const stride = side * 4 + 1;  // a filter byte (none), then RGBA
  const raw = Buffer.alloc(stride * side);
  for (let y = 0; y < side; ++y) {
    for (let x = 0; x < side; ++x) {
      const colour = colours.get(rows[Math.floor(y / scale)][Math.floor(x / scale)]);
      if (colour === undefined) throw new Error(`${map}: a pixel has no key`);
      if (colour === null) continue;  // see-through: zeros
      const at = y * stride + 1 + x * 4;
      raw.writeUIntBE(parseInt(colour, 16), at, 3);
      raw[at + 3] = 255;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header[8] = 8;  // bits a channel
  header[9] = 6;  // RGBA
  const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
  writeFileSync(join(outDir, `icon-${side}.png`), png);
}
