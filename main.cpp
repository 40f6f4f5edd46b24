#include "window/main_window.h"

int main() { return zintara::window::run_program(); }
