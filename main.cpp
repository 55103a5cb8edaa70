/*
 * Installs the core's signal handling first, then returns whatever the core's run returns.
 */
#include "Core.h"

int main()
{
    Core::catchSignals();
    return Core::run();
}
