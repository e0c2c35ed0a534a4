# The registry tests run the reg tool as a second process sharing the registry file.
if(TARGET reg)
  foreach(test IN ITEMS winsim_registry_test winsim_registry_tool_test)
    if(TARGET ${test})
      add_dependencies(${test} reg)
    endif()
  endforeach()
endif()
