// The title picture: four ways of flying the machine, shown twice from two slightly different directions.
#version 3.7;
#declare Slot = 18;
#declare WoodSRGB = <143, 89, 72>;
#include "view.inc"
#include "materials.inc"
#include "mannequin.inc"
#include "machine.inc"
#include "lights.inc"
#include "poses.inc"
#include "flyers.inc"

#ifndef (TitleSolo) #declare TitleSolo = 0; #end

// Over the teal ground the disc shows as a darker blue; emission only, so it reads the same everywhere.
#declare TitleDiscNormal = UpNormal(DiscU(RotorLDir), DiscW(RotorLDir, RotorLA, RotorLB));
#macro TitleDisc(Size)
object {
  cylinder { <0, -0.8, 0>, <0, 0.8, 0>, DiscRadius * Size }
  texture { pigment { color rgbt <0.030, 0.036, 0.204, 0.5> } finish { ambient 0 emission 1 diffuse 0 } }
  Reorient_Trans(y, TitleDiscNormal) translate DiscCentre
  no_shadow
}
#end

// DiscSize: the disc's radius as a share of the frames' disc; 0 draws the rotors at rest instead.
#macro TitleFlyer(PoseName, View, DiscSize)
  union {
    Mannequin(Pose(PoseName), 1)
    object { MachineFrame }
    #if (DiscSize > 0)
      TitleDisc(DiscSize)
    #else
      // rotors at rest, blades turned near the disc's long axis so they show as thin lines
      Rotor(HubL, RotorLA, RotorLDir, RotorLB, RestDeg, "left at rest")
      Rotor(HubR, RotorRA, RotorRDir, RotorRB, 180 - RestDeg, "right at rest")
    #end
    translate -FlyerCentre
    transform { View }
  }
#end

#declare TitleView = array[4] {
  transform { rotate y * -90 rotate z * -90 rotate z * 6 },
  transform { rotate y * -90 rotate z * 90 rotate y * -25 rotate x * -8 },
  transform { rotate y * 20 rotate x * -3 },
  transform { rotate z * -MachineSlopeDeg }
}

#declare TitlePose = array[4] { 1, 1, 2, 3 };
#declare DiscSize = array[4] { 0.82, 0.85, 0.8, 0 };
#declare RestDeg = 35;

// The second view looks at the group from a little further round.
#declare TurnDeg = array[2] { 0, 16 }

#include "title_layout.inc"

#macro Figure(I, V)
  object {
    TitleFlyer(TitlePose[I], TitleView[I], DiscSize[I])
    rotate y * TurnDeg[V]
    scale <TitleLayout[V][I].x, TitleLayout[V][I].y, 1>
    translate <TitleLayout[V][I].z, TitleLayout[V][I].t, 200>
  }
#end

#if (TitleSolo = 0)
  background { color srgb <0, 91, 118> / 255 }
  KeyLights(1, 1)
  #for (V, 0, 1) #for (I, 0, 3) Figure(I, V) #end #end
#else
  // one figure alone, unscaled and centred, for measuring its outline
  KeyLights(0, 0)
  #local I = mod(TitleSolo - 1, 4);
  #local V = div(TitleSolo - 1, 4);
  object { TitleFlyer(TitlePose[I], TitleView[I], DiscSize[I]) rotate y * TurnDeg[V] translate <450, 300, 200> }
#end
