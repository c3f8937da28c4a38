# The download: scripts/package.py's zip, unpacked into a fresh folder and
# used from there as a Windows user would (tests/package/test_package.py).
# It needs the native tree's servo simulator, as the system tests do, and
# two Windows helpers: a reading of the sample dired.ini through the
# program's own settings functions, and the resources test, run again on
# the packaged copy of the program.  Both zips are checked from the win32
# tree (scripts/build has built the win64 one's program by then).
if(WIN32 AND NOT NGAUGE_WIN64)
  add_executable(ngauge_sample_settings_check ${CMAKE_CURRENT_LIST_DIR}/SampleSettingsCheck.cpp)
  set_target_properties(ngauge_sample_settings_check PROPERTIES
    OUTPUT_NAME ngauge-sample-settings-check)
  target_link_libraries(ngauge_sample_settings_check PRIVATE ngauge_settings ngauge_settings_form ngauge_headers_root gtest_main)
  add_dependencies(ngauge_sample_settings_check NGauge test_resources ngauge_probe)

  ngauge_program_test(package ${CMAKE_CURRENT_LIST_DIR}/test_package.py)
  get_filename_component(ngauge_build_root ${CMAKE_BINARY_DIR}/.. ABSOLUTE)
  set_property(TEST win32.package APPEND PROPERTY ENVIRONMENT
    NGAUGE_BUILD_ROOT=${ngauge_build_root}
    NGAUGE_VERSION=${PROJECT_VERSION}
    NGAUGE_SAMPLE_CHECK=$<TARGET_FILE:ngauge_sample_settings_check>
    NGAUGE_RESOURCES_TEST=$<TARGET_FILE:test_resources>)
endif()
