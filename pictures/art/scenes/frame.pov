// One frame of the flying cycle; the slot (0..17) comes in as Declare=Slot=N.
#version 3.7;
#ifndef (Slot) #declare Slot = 0; #end
#include "view.inc"
#include "materials.inc"
#include "mannequin.inc"
#include "machine.inc"
#include "lights.inc"
#include "poses.inc"
#include "flyers.inc"
#include "paths.inc"
#include "crossing.inc"

#ifndef (SoftShadows) #declare SoftShadows = 1; #end
KeyLights(SoftShadows, 1)

// The baked sky, one texel per pixel, far behind everything; it takes no light and casts no shadow.
plane { z, 4000
  texture {
    pigment { image_map { png "sky.png" gamma srgb once } scale <904, -604, 1> translate <0, 604, 0> }
    finish { emission 1 diffuse 0 ambient 0 }
  }
  no_shadow
}

// Foreground flyer: figure, machine and both rotors, shifted as a whole by the slot's drift.
union {
  Mannequin(Pose(0), 1)
  object { MachineFrame }
  Rotor(HubL, RotorLA, RotorLDir, RotorLB, -26.5 - 50 * Slot, "left")
  Rotor(HubR, RotorRA, RotorRDir, RotorRB, -25 + 50 * Slot, "right")
  translate Drift[Slot]
}

#macro Place(P, Depth) scale <P.x, P.y, (P.x + P.y) / 2> translate <P.z, P.t, Depth> #end

// The crossing flyers, behind the foreground one: B nearest, then C, then A. They are lit apart,
// without shadows, so nothing in the foreground darkens them as they pass.
light_group {
  KeyLights(0, 0)
  #if (PathA[Slot].x > 0) object { Flyer(4, ViewA, 0.85) Place(PathA[Slot], 400) } #end
  #if (PathC[Slot].x > 0) object { Flyer(1, ViewC, 1) Place(PathC[Slot], 300) } #end
  #if (PathB[Slot].x > 0) object { Flyer(2, ViewB, 1) Place(PathB[Slot], 200) } #end
  global_lights off
}
