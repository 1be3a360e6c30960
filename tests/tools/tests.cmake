# The start-up test of the update check runs the start-up probe.
add_dependencies(gui_test_update_startup tally_startup_probe)
# update.sh is copied beside the program when the program is built.
add_dependencies(test_update_script tally_hawk)
