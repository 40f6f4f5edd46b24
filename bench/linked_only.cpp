// Links SDL and libjpeg-turbo exactly as the program does and returns at once: how long it
// runs is what loading those libraries costs every launch before main is reached.
#include <SDL.h>
#include <turbojpeg.h>

int main(int argc, char**) {
  // Never true; referencing both keeps the linker from dropping either library.
  if (argc < 0) {
    SDL_Quit();
    tjDestroy(nullptr);
  }
  return 0;
}
