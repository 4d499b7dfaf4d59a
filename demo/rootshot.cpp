// rootshot FILE.png: saves the root window of $DISPLAY as a PNG and prints the colour of its
// centre pixel as #rrggbb. The demo uses it to show what the wallpaper became.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "xpixels.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
    return 2;
  }
  const char* display = getenv("DISPLAY");
  try {
    support::Image image = support::rootImage(display ? display : "");
    support::writePng(image, argv[1]);
    printf("#%06x\n", image.at(image.width / 2, image.height / 2));
  } catch (const std::exception& e) {
    fprintf(stderr, "rootshot: %s\n", e.what());
    return 1;
  }
  return 0;
}
