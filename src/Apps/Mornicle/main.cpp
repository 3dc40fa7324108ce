// Entry point of the imprillo converter.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("imprillo %s\n", IMPRILLO_VERSION);
            return 0;
        }
    }
    std::printf("imprillo %s\n", IMPRILLO_VERSION);
    std::printf("PDF conversion is not supported yet in this build.\n");
    return argc > 1 ? 1 : 0;
}
