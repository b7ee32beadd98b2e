/*
 * Passes the command line to runApplication, whose result becomes the exit code.
 */
#include "app/ApplicationEntry.h"

int main(int argc, char** argv)
{
    return lumivarka::runApplication(argc, argv);
}
