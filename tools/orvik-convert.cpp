// orvik-convert: the viewer's readers and writers from the command line.
#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr, "orvik-convert: not built yet\n");
    return 1;
}
