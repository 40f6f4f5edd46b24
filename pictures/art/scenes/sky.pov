// The sky backdrop, baked once to an image that every frame maps behind its flyers.
#version 3.7;
// Render a few pixels larger than the picture (904 x 604) with File_Gamma=1 so the values are stored as drawn.
#include "view.inc"
// The bake is wider than the frames; keep one pixel per world unit.
#declare BakeWidth = 904;
#declare BakeHeight = 604;

#include "functions.inc"

// sRGB colour of the base gradient at a 3 x 3 grid of points (x 0, 450, 900; y 0, 300, 600).
#declare G00 = <1, 7, 92>; #declare G10 = <13, 49, 116>; #declare G20 = <31, 61, 123>;
#declare G01 = <30, 47, 108>; #declare G11 = <70, 92, 138>; #declare G21 = <72, 94, 141>;
#declare G02 = <45, 65, 95>; #declare G12 = <74, 88, 120>; #declare G22 = <91, 103, 129>;

// Quadratic Lagrange weights through -1, 0, 1: smooth, and exact at the grid points.
#declare L0 = function(u) { u * (u - 1) / 2 }
#declare L1 = function(u) { 1 - u * u }
#declare L2 = function(u) { u * (u + 1) / 2 }
#macro Channel(Pick)
  #local A00 = vdot(G00, Pick); #local A10 = vdot(G10, Pick); #local A20 = vdot(G20, Pick);
  #local A01 = vdot(G01, Pick); #local A11 = vdot(G11, Pick); #local A21 = vdot(G21, Pick);
  #local A02 = vdot(G02, Pick); #local A12 = vdot(G12, Pick); #local A22 = vdot(G22, Pick);
  function(x, y) {
    min(1, max(0, (
      L0(x / 450 - 1) * (L0(y / 300 - 1) * A00 + L1(y / 300 - 1) * A01 + L2(y / 300 - 1) * A02)
    + L1(x / 450 - 1) * (L0(y / 300 - 1) * A10 + L1(y / 300 - 1) * A11 + L2(y / 300 - 1) * A12)
    + L2(x / 450 - 1) * (L0(y / 300 - 1) * A20 + L1(y / 300 - 1) * A21 + L2(y / 300 - 1) * A22)) / 255))
  }
#end
#declare SkyR = Channel(x)
#declare SkyG = Channel(y)
#declare SkyB = Channel(z)

// Keeps the named colours clean: streaks fade out near the points the gradient is pinned at.
#declare PinClear = function(x, y) {
  min(1, min(min(sqrt((x - 450) * (x - 450) + y * y), sqrt((x - 900) * (x - 900) + y * y)),
             min(sqrt((x - 450) * (x - 450) + (y - 300) * (y - 300)), sqrt((x - 900) * (x - 900) + (y - 300) * (y - 300)))) / 40 - 0.5)
}
// High cloud: thin noise streaks running up to the right at about 24 degrees, over the upper right two thirds.
#declare StreakAlong = function(x, y) { x * cos(radians(24)) - y * sin(radians(24)) }
#declare StreakAcross = function(x, y) { x * sin(radians(24)) + y * cos(radians(24)) }
#declare StreakRegion = function(x, y) {
  min(1, max(0, (x - 280) / 160)) * min(1, max(0, (420 - y) / 120)) * max(0, PinClear(x, y))
}
#declare Streak = function(x, y) {
  StreakRegion(x, y) * pow(max(0, f_noise3d(StreakAlong(x, y) / 320, StreakAcross(x, y) / 13, 0.3) - 0.5) * 2.8, 1.8)
    * max(0, f_noise3d(StreakAlong(x, y) / 150, StreakAcross(x, y) / 70, 4.1) - 0.3) * 1.6
}

// Heaped cloud: soft-edged lumps along the bottom, denser towards their cores, with a noisy rim.
#declare Lump = function(x, y, cx, cy, rx, ry) { max(0, 1 - ((x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry))) }
#declare Heap = function(x, y) {
  // lower-left bank (x 0-290, y 450-560)
  Lump(x, y, 40, 540, 80, 62) + Lump(x, y, 120, 520, 70, 55) + Lump(x, y, 200, 530, 75, 48) + Lump(x, y, 262, 545, 40, 30)
  + Lump(x, y, 70, 505, 45, 40) + Lump(x, y, 160, 490, 40, 36)
  // bottom-centre bank (x 375-535, y 500-560)
  + Lump(x, y, 420, 545, 52, 40) + Lump(x, y, 480, 535, 50, 36) + Lump(x, y, 515, 550, 26, 20)
  // small tops at the bottom edge
  + Lump(x, y, 105, 598, 27, 16) + Lump(x, y, 412, 600, 24, 14) + Lump(x, y, 455, 601, 27, 14)
}
#declare CloudDensity = function(x, y) {
  min(1, max(0, (Heap(x, y) * (0.7 + 0.6 * f_noise3d(x / 26, y / 20, 2.5)) + 0.2 * (f_noise3d(x / 11, y / 11, 7) - 0.5)) * 1.5 - 0.12))
}
// Lit from above: brighter where the cloud thins upward.
#declare CloudLight = function(x, y) { min(1, max(0, 0.35 + 1.2 * (CloudDensity(x, y + 10) - CloudDensity(x, y - 10)) + 0.5 * (540 - y) / 70)) }

#declare SRGBToLinear = function(c) { select(c - 0.04045, c / 12.92, pow((c + 0.055) / 1.055, 2.4)) }

// Colours are written unchanged (File_Gamma=1), so the pigment below works in sRGB values.
#declare FinalR = function(x, y) { (SkyR(x, y) + Streak(x, y) * (0.62 - SkyR(x, y)) * 0.4) }
#declare FinalG = function(x, y) { (SkyG(x, y) + Streak(x, y) * (0.70 - SkyG(x, y)) * 0.4) }
#declare FinalB = function(x, y) { (SkyB(x, y) + Streak(x, y) * (0.84 - SkyB(x, y)) * 0.4) }
#declare CloudR = function(x, y) { 0.33 + (147 / 255 - 0.33) * CloudLight(x, y) }
#declare CloudG = function(x, y) { 0.36 + (151 / 255 - 0.36) * CloudLight(x, y) }
#declare CloudB = function(x, y) { 0.45 + (162 / 255 - 0.45) * CloudLight(x, y) }
#declare MixR = function(x, y) { FinalR(x, y) + (CloudR(x, y) - FinalR(x, y)) * CloudDensity(x, y) }
#declare MixG = function(x, y) { FinalG(x, y) + (CloudG(x, y) - FinalG(x, y)) * CloudDensity(x, y) }
#declare MixB = function(x, y) { FinalB(x, y) + (CloudB(x, y) - FinalB(x, y)) * CloudDensity(x, y) }

plane { z, 0
  texture {
    pigment { average pigment_map {
      [1 function { MixR(x, y) } color_map { [0 rgb 0] [1 rgb <3, 0, 0>] }]
      [1 function { MixG(x, y) } color_map { [0 rgb 0] [1 rgb <0, 3, 0>] }]
      [1 function { MixB(x, y) } color_map { [0 rgb 0] [1 rgb <0, 0, 3>] }]
    } }
    finish { emission 1 diffuse 0 ambient 0 }
  }
}
