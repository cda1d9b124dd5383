// Kelvaris: started by the console when its main thread has stopped responding.
#include "freeze-notifier/KelvarisMain.h"

int main(int argc, char** argv) { return zt::RunKelvaris(argc, argv); }
