# The start-up test of the update check runs the start-up probe.
add_dependencies(gui_test_update_startup tally_startup_probe)
