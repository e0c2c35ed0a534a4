# Fixture libraries of the COM runtime tests (com_test, typelib_test): a tiny in-process server and a
# library without COM exports, both beside the test executables in bin/.
add_library(winsim_test_comserver SHARED ${CMAKE_CURRENT_LIST_DIR}/com_server_fixture.cpp)
target_link_libraries(winsim_test_comserver PRIVATE qp_win32)
set_target_properties(winsim_test_comserver PROPERTIES PREFIX "")
# GCC marks libraries with inline variables unloadable (unique symbols); without them dlclose really unmaps
# the server, which the unloading tests observe.
target_compile_options(winsim_test_comserver PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
qp_target(winsim_test_comserver)

add_library(winsim_test_noexports SHARED ${CMAKE_CURRENT_LIST_DIR}/com_empty_fixture.cpp)
set_target_properties(winsim_test_noexports PROPERTIES PREFIX "")
qp_target(winsim_test_noexports)

foreach(test IN ITEMS winsim_com_test winsim_typelib_test)
  add_dependencies(${test} winsim_test_comserver winsim_test_noexports)
endforeach()
add_dependencies(winsim_com_test regsvr32)
