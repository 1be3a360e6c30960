/*
 * Program entry: hands argc and argv to run_application and returns its exit code.
 */
#include "app/startup.h"

int main(int argc, char** argv)
{
    return tally::app::run_application(argc, argv);
}
