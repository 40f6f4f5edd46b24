// One crossing flyer alone on a clear ground, centred, for measuring its outline (Which = 1 A, 2 B, 3 C).
#version 3.7;
#ifndef (Which) #declare Which = 1; #end
#include "view.inc"
#include "materials.inc"
#include "mannequin.inc"
#include "machine.inc"
#include "lights.inc"
#include "poses.inc"
#include "flyers.inc"
KeyLights(0, 0)
object {
  #switch (Which)
  #case (1) Flyer(4, ViewA, 0.85) #break
  #case (2) Flyer(2, ViewB, 1) #break
  #case (3) Flyer(1, ViewC, 1) #break
  #end
  translate <450, 300, 1000>
}
