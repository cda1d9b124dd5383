/*
 * Starts the console program and returns its exit code unchanged.
 */
#include "console/ui/main/Program.h"

int main(int argc, char** argv) {
    return zt::RunConsole(argc, argv);
}
